#pragma once

#include <QPointer>

#include <functional>

#include "host/interface_window.h"

class AppViewController;

// The studio's main window: on awakeFromNib it takes the app's view as its content and
// keeps the frame the interface file gave it. The window itself needs Qt alone (Halvex
// shows it before the studio's library is loaded); the view comes from its view maker.
class MainWindow : public InterfaceWindow
{
    Q_OBJECT
public:
    // Makes the view the window shows, with the plug-ins registered on it.
    using ViewMaker = std::function<QWidget *()>;

    MainWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent = nullptr);

    void setViewMaker(ViewMaker maker) { m_makeView = std::move(maker); }
    void awakeFromNib() override;

    // The app's view once awake (defined with the studio's part of the host).
    AppViewController *viewController() const;

private:
    ViewMaker m_makeView;
    QPointer<QWidget> m_view;
};
