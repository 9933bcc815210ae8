// What a view is for assistive technology where Qt's own interface says otherwise.
#include "widgets/common/accessible_role.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// What set() recorded for a widget. An empty `press` means that the widget was given no action of
// its own.
struct Given
{
    QAccessible::Role role;
    std::function<void()> press;
};

// Keyed by bare address, so an entry must go when its widget is destroyed; otherwise a new object
// at that address would inherit the role.
QHash<const QObject *, Given> &givenRoles()
{
    static QHash<const QObject *, Given> all;
    return all;
}

// The role is fixed when the interface is made, but the press action is looked up at each use, so
// a later set() with the same role and another action needs no new interface.
class RoleAccessible : public QAccessibleWidget
{
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // A name set on the widget wins; only without one is the button's text used, less its
        // mnemonic mark: "&Open" reads "Open".
        if (t == QAccessible::Name && own.isEmpty()) {
            if (const QAbstractButton *b = button())
                return QString(b->text()).remove(QLatin1Char('&'));
        }
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton *b = button();
        if (!b || !b->isCheckable())
            return state;
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = b->isChecked();
        } else {
            state.checkable = true;
            state.checked = b->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Placed in front of the actions that the base class offers, such as setting the focus.
        if (button() || press())
            names.prepend(QAccessibleActionInterface::pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        // A press on a disabled widget never reaches click() or the given action; it goes to the
        // base class with all other actions.
        if (name != QAccessibleActionInterface::pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (QAbstractButton *b = button())
            b->click();
        else if (const auto run = press())
            run();
    }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
    // A widget without an entry yields a default Given, whose empty function tests as false.
    std::function<void()> press() const { return givenRoles().value(object()).press; }
};

// Qt asks this factory about objects of every kind; null leaves those without an entry to the
// other factories.
QAccessibleInterface *roleAccessible(const QString &, QObject *object)
{
    const auto found = givenRoles().constFind(object);
    if (found == givenRoles().constEnd() || !object->isWidgetType())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget *>(object), found->role);
}

} // namespace

namespace AccessibleRole {

void set(QWidget *widget, QAccessible::Role role, std::function<void()> press)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Read before the insert, so a repeated call replaces role and action but does not connect the
    // signals twice. The insert must come before the interface query below, because the factory
    // reads the role from this table.
    const bool first = !givenRoles().contains(widget);
    givenRoles().insert(widget, {role, std::move(press)});
    if (first) {
        QObject::connect(widget, &QObject::destroyed, [widget] { givenRoles().remove(widget); });
        if (role == QAccessible::PageTab) {
            if (auto *b = qobject_cast<QAbstractButton *>(widget)) {
                // The bridge tells the bus a tab's selected state on a selection update.
                QObject::connect(b, &QAbstractButton::toggled, b, [b] {
                    QAccessibleEvent selection(b, QAccessible::Selection);
                    QAccessible::updateAccessibility(&selection);
                });
            }
        }
    }
    // An interface made before this one reads the old role: the next one asked for is ours.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    // The class is checked as well as the role: Qt's own interface may already have the wanted
    // role and still know nothing of the given action.
    if (iface && (iface->role() != role || !dynamic_cast<RoleAccessible *>(iface))) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(widget);
    }
}

} // namespace AccessibleRole
