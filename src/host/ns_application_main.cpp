// The host's start: the application main and the start-up it shares with the screenshot tool.
#include "host/ns_application_main.h"

#include <QApplication>

#include "services/common/studio_services.h"
#include "widgets/common/popup_accessibility.h"

MainInterface NSApplicationLoad(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("Halvex"));
    // Before any window shows: assistive technology asks for the application first.
    PopupAccessibility::install();
    // Every screen and controller works with the process-wide services.
    StudioServices::install(StudioServices());
    MainInterface interface = MainInterface::load();
    interface.delegate->attach(application);
    return interface;
}

int NSApplicationMain(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainInterface interface = NSApplicationLoad(application);
    interface.window->show();
    return application.exec();
}
