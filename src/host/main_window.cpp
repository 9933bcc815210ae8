#include "host/main_window.h"

#include "host/app_view_controller.h"
#include "host/generated_plugin_registrant.h"

MainWindow::MainWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent)
    : InterfaceWindow(contentRect, styleMask, parent)
{
}

void MainWindow::awakeFromNib()
{
    auto *controller = new AppViewController;
    const QRect frame = geometry();
    setCentralWidget(controller); // may resize the window to the view
    m_controller = controller;
    setGeometry(frame);
    update();
    RegisterGeneratedPlugins(controller);
    InterfaceWindow::awakeFromNib();
}
