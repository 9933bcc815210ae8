// The main interface: the delegate and the main window with its title, frame and minimum size.
#include "host/main_interface.h"

MainInterface MainInterface::make()
{
    MainInterface interface;
    interface.delegate = std::make_unique<AppDelegate>();
    interface.window = std::make_unique<MainWindow>(windowFrame, Qt::Window);
    interface.window->setWindowTitle(windowTitle);
    interface.window->setMinimumSize(minimumSize);
    return interface;
}
