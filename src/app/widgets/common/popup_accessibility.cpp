// Makes the studio's pop-ups reachable for assistive technology.
#include "widgets/common/popup_accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>

namespace {

// Adds the visible top-level windows of type Qt::Popup to the accessible application's children.
// Indexes below the base class's count go to the windows it lists, and the rest go to the pop-ups
// in topLevelWidgets() order. The pop-up list is rebuilt on each call, so an index holds only
// until a pop-up shows or hides. A factory, installed once, makes this interface for the
// application object.
class StudioApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(shownPopups().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QWidget *> popups = shownPopups();
        index -= windows;
        // With 2 windows and 1 pop-up, index 2 becomes 0 here and gives the pop-up, while index 3
        // becomes 1 and gives null.
        return index < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child)
            return window;
        // An object that is no widget casts to null, which is not in the list, so the answer is
        // -1.
        const int popup = int(shownPopups().indexOf(qobject_cast<QWidget *>(child->object())));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
    }

private:
    static QList<QWidget *> shownPopups()
    {
        QList<QWidget *> popups;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::Popup && window->isVisible())
                popups.append(window);
        }
        return popups;
    }
};

QAccessibleInterface *studioApplication(const QString &className, QObject *object)
{
    if (object && object == qApp && qobject_cast<QApplication *>(object))
        return new StudioApplicationAccessible;
    // The studio's own pop-up lists read as menus.
    if (object && object->isWidgetType()
        && (className == QLatin1String("SidebarMenu") || className == QLatin1String("SelectorMenuPopup")))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::PopupMenu);
    // Null lets Qt go on to its other factories and its own interfaces.
    return nullptr;
}

} // namespace

namespace PopupAccessibility {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(studioApplication);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace PopupAccessibility
