// The studio's part of the start: the services installed, the window woken with the app's view.
#include "host/ns_application_main.h"

#include "host/app_view_controller.h"
#include "host/generated_plugin_registrant.h"
#include "services/studio_services.h"

AppViewController *MainWindow::viewController() const
{
    return qobject_cast<AppViewController *>(m_view.data());
}

namespace {

// The view the window wakes with: the app's view controller, the plug-ins registered.
QWidget *makeView()
{
    auto *controller = new AppViewController;
    RegisterGeneratedPlugins(controller);
    return controller;
}

} // namespace

void MainInterface::wake()
{
    window->setViewMaker(&makeView);
    window->awakeFromNib();
}

MainInterface MainInterface::load()
{
    MainInterface interface = make();
    interface.wake();
    return interface;
}

void NSApplicationWake(MainInterface &interface)
{
    // Every screen and controller works with the process-wide services, made by the builder.
    StudioServices::install(StudioServices::processWide());
    interface.wake();
}

MainInterface NSApplicationLoad(QApplication &application)
{
    MainInterface interface = NSApplicationPrepare(application);
    NSApplicationWake(interface);
    return interface;
}
