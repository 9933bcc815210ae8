// Notices that assistive technology announces when they show.
#include "widgets/common/accessible_notice.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char *const noticeProperty = "accessibleNotice";

QAccessibleInterface *noticeAccessible(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(noticeProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

namespace AccessibleNotice {

void mark(QWidget *notice)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    notice->setProperty(noticeProperty, true);
    // An interface asked for before the mark has another role: the next one is ours.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(notice);
    if (iface && iface->role() != QAccessible::Notification) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(notice);
    }
}

void show(QWidget *notice, const QString &text)
{
    notice->setAccessibleName(text);
    const bool wasShowing = notice->isVisible();
    notice->show();
    if (!notice->isVisible())
        return; // its window shows it later, and tells the bus then
    if (wasShowing) {
        QAccessibleEvent showing(notice, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&showing);
    }
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace AccessibleNotice
