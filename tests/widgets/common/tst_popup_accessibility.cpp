// The pop-up menus as assistive technology finds them: from the application down.
#include <QAccessible>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "theme/taverin_theme.h"
#include "widgets/common/popup_accessibility.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"
#include "widgets/sidebar/sidebar_menu.h"

namespace {

QAccessibleInterface *application()
{
    return QAccessible::queryAccessibleInterface(qApp);
}

// The application's child of `object`'s interface, as a tree walk meets it.
QAccessibleInterface *topLevelChild(QObject *object)
{
    QAccessibleInterface *app = application();
    for (int i = 0; i < app->childCount(); ++i) {
        QAccessibleInterface *child = app->child(i);
        if (child && child->object() == object)
            return child;
    }
    return nullptr;
}

// Every descendant's role and name.
void collect(QAccessibleInterface *node, QList<QPair<QAccessible::Role, QString>> &out)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        out.append({child->role(), child->text(QAccessible::Name)});
        collect(child, out);
    }
}

} // namespace

class TestPopupAccessibility : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase()
    {
        PopupAccessibility::install();
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    // An open side-panel menu is a child of the application, a pop-up menu by its name,
    // with every entry a named menu item; the tree reads the same both ways; closed, it is gone.
    void sidePanelMenu()
    {
        auto *menu = new SidebarMenu(
            QStringLiteral("sidebarAccountMenu"),
            {{"account", "Account Settings", "person"}, {"", "", ""}, {"logout", "Sign Out", "logout", true}},
            window.get());
        menu->setAccessibleName(QStringLiteral("Account menu"));
        QPointer<SidebarMenu> guard(menu);
        QVERIFY(!topLevelChild(menu));
        menu->popupAt(window->mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        QAccessibleInterface *popup = topLevelChild(menu);
        QVERIFY(popup);
        QCOMPARE(popup->role(), QAccessible::PopupMenu);
        QCOMPARE(popup->text(QAccessible::Name), QStringLiteral("Account menu"));
        QCOMPARE(popup->parent(), application());
        QCOMPARE(application()->child(application()->indexOfChild(popup)), popup);
        QList<QPair<QAccessible::Role, QString>> entries;
        collect(popup, entries);
        QVERIFY(entries.contains(qMakePair(QAccessible::MenuItem, QStringLiteral("Account Settings"))));
        QVERIFY(entries.contains(qMakePair(QAccessible::MenuItem, QStringLiteral("Sign Out"))));
        // An entry is pressed as a menu item is.
        QAccessibleInterface *signOut = QAccessible::queryAccessibleInterface(menu->entry(QStringLiteral("logout")));
        QVERIFY(signOut->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The window is still the first child.
        QCOMPARE(application()->child(0)->object(), window.get());
        menu->close();
        QTRY_VERIFY(!guard || !guard->isVisible());
        QVERIFY(!guard || !topLevelChild(guard));
    }

    // A selector's open list is named as its pill is read, each entry by its value.
    void selectorMenu()
    {
        const QList<MenuOption> options{{"9:16", "Portrait", {}}, {"16:9", "Landscape", {}}};
        auto *pill = new SelectorMenu(
            options, QStringLiteral("9:16"), ColorRole::muted, ColorRole::cardBorder, QPoint(0, 4),
            [](const QString &) {}, std::nullopt, {}, false, {}, window.get());
        pill->setAccessibleLabel(QStringLiteral("Aspect ratio"));
        pill->move(20, 300);
        pill->show();
        pill->openMenu();
        QTRY_VERIFY(pill->popup() && pill->popup()->isVisible());
        QAccessibleInterface *popup = topLevelChild(pill->popup());
        QVERIFY(popup);
        QCOMPARE(popup->role(), QAccessible::PopupMenu);
        QCOMPARE(popup->text(QAccessible::Name), pill->accessibleName());
        QVERIFY(!popup->text(QAccessible::Name).isEmpty());
        QList<QPair<QAccessible::Role, QString>> entries;
        collect(popup, entries);
        QStringList names;
        for (const auto &entry : entries) {
            if (entry.first == QAccessible::MenuItem)
                names.append(entry.second);
        }
        QCOMPARE(names, (QStringList{"9:16", "16:9"}));
        pill->popup()->close();
        QTRY_VERIFY(!topLevelChild(pill->popup()));
    }
};

QTEST_MAIN(TestPopupAccessibility)
#include "tst_popup_accessibility.moc"
