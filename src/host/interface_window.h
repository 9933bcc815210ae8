#pragma once

#include <QMainWindow>
#include <QRect>

// Stands in for the platform window class that the main interface file instantiates:
// built with its content rectangle and style, then told by awakeFromNib() that the
// interface file has finished setting it up.
class InterfaceWindow : public QMainWindow
{
    Q_OBJECT
public:
    InterfaceWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent = nullptr);

    virtual void awakeFromNib();
    bool isAwake() const { return m_awake; }

signals:
    void awokeFromNib();

private:
    bool m_awake = false;
};
