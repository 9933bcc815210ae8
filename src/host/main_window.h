#pragma once

#include <QPointer>

#include "host/interface_window.h"

#include "host/app_view_controller.h"

// The studio's main window: on awakeFromNib it takes the app's view as its content,
// keeps the frame the interface file gave it and registers the plug-ins.
class MainWindow : public InterfaceWindow
{
    Q_OBJECT
public:
    MainWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent = nullptr);

    void awakeFromNib() override;

    AppViewController *viewController() const { return m_controller; }

private:
    QPointer<AppViewController> m_controller;
};
