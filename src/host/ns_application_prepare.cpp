// The start-up steps that need Qt alone: the application named, the main interface made.
#include "host/ns_application_main.h"

#include <QApplication>

#include "widgets/common/popup_accessibility.h"

MainInterface NSApplicationPrepare(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("Halvex"));
    // Before any window shows: assistive technology asks for the application first.
    PopupAccessibility::install();
    MainInterface interface = MainInterface::make();
    interface.delegate->attach(application);
    return interface;
}
