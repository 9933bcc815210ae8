#include "host/ns_application_main.h"

#include <QApplication>

#include "host/main_interface.h"

int NSApplicationMain(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvex"));
    MainInterface interface = MainInterface::load();
    interface.delegate->attach(application);
    interface.window->show();
    return application.exec();
}
