#include "host/main_interface.h"

MainInterface MainInterface::load()
{
    MainInterface interface;
    interface.delegate = std::make_unique<AppDelegate>();
    interface.window = std::make_unique<MainWindow>(windowFrame, Qt::Window);
    interface.window->setWindowTitle(windowTitle);
    interface.window->setMinimumSize(minimumSize);
    interface.window->awakeFromNib();
    return interface;
}
