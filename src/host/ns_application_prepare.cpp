// The start-up steps that need Qt alone: the application named, the main interface made.
#include "host/ns_application_main.h"

#include <QApplication>
#include <QPalette>

#include "theme/page_colours.h"
#include "widgets/common/accessibility_updates.h"
#include "widgets/common/popup_accessibility.h"

MainInterface NSApplicationPrepare(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("Halvex"));
    // Before any window shows: assistive technology asks for the application first.
    PopupAccessibility::install();
    AccessibilityUpdates::install();
    // The window's frames before the studio's theme applies are the page it starts on,
    // not Qt's default grey.
    QPalette start = QApplication::palette();
    start.setColor(QPalette::Window, QColor::fromRgba(PageColours::dark));
    QApplication::setPalette(start);
    MainInterface interface = MainInterface::make();
    interface.delegate->attach(application);
    return interface;
}
