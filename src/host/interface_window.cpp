/*
 * Builds a window at a given rectangle and marks it awake before announcing it, so listeners find
 * isAwake() true.
 */
#include "host/interface_window.h"

InterfaceWindow::InterfaceWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent)
    : QMainWindow(parent, styleMask)
{
    setGeometry(contentRect);
}

void InterfaceWindow::awakeFromNib()
{
    m_awake = true;
    emit awokeFromNib();
}
