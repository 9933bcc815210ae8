// The roles a screen reader relies on: the side panel's tabs are page tabs that are
// selected, a generated picture is an image named by its prompt that opens, and a text
// field reached by the keyboard is announced before its caret is read.
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "fixtures/accessibility_listener.h"
#include "models/generation_item.h"
#include "support/generated_media.h"
#include "theme/taverin_theme.h"
#include "widgets/account/settings_tab_button.h"
#include "widgets/common/accessibility_updates.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/media_frame.h"
#include "widgets/sidebar/sidebar_tabs.h"

class TestAccessibleRoles : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase()
    {
        AccessibilityListener::install();
        // As the studio does at start-up.
        AccessibilityUpdates::install();
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new QVBoxLayout(window.get());
        AccessibilityListener::clear();
    }

    void cleanup() { window.reset(); }

    // "History page tab selected", never "History check box checked".
    void sidePanelTabsArePageTabs()
    {
        QList<SidebarTabTile *> tiles;
        for (const SidebarTabEntry &entry : sidebarTabs()) {
            auto *tile = new SidebarTabTile(entry, window.get());
            window->layout()->addWidget(tile);
            tiles.append(tile);
        }
        QVERIFY(tiles.size() >= 2);
        tiles.first()->setSelected(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (SidebarTabTile *tile : tiles) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tile);
            QCOMPARE(iface->role(), QAccessible::PageTab);
            QCOMPARE(iface->text(QAccessible::Name), sidebarTabEntry(tile->tab()).label);
            const QAccessible::State state = iface->state();
            QCOMPARE(bool(state.selected), tile == tiles.first());
            // What Orca speaks of it ("History page tab. Selected."): it reads no tab's state.
            QCOMPARE(iface->text(QAccessible::Description) == QStringLiteral("Selected"), tile == tiles.first());
            QVERIFY(state.selectable);
            QVERIFY(!state.checkable);
            QVERIFY(!state.checked);
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        // Selecting another tab tells the bus of both.
        AccessibilityListener::clear();
        tiles.first()->setSelected(false);
        tiles.at(1)->setSelected(true);
        QCOMPARE(AccessibilityListener::of(tiles.first(), QAccessible::Selection).size(), 1);
        QCOMPARE(AccessibilityListener::of(tiles.at(1), QAccessible::Selection).size(), 1);
        QVERIFY(QAccessible::queryAccessibleInterface(tiles.at(1))->state().selected);
    }

    // The settings dialog's rail: "Account page tab. Selected.", never "Account push button".
    void settingsTabsArePageTabs()
    {
        QList<SettingsTabButton *> tabs;
        for (const QString &label : {QStringLiteral("Account"), QStringLiteral("Models & Paths")}) {
            auto *tab = new SettingsTabButton(QStringLiteral("person"), label, window.get());
            window->layout()->addWidget(tab);
            tabs.append(tab);
        }
        // As the dialog does: a click selects its tab, and a click on the selected one keeps it.
        for (SettingsTabButton *tab : tabs)
            connect(tab, &QPushButton::clicked, tab, [tab, &tabs] {
                for (SettingsTabButton *other : tabs)
                    other->setSelected(other == tab);
            });
        tabs.first()->setSelected(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto check = [&](SettingsTabButton *selected) {
            for (SettingsTabButton *tab : tabs) {
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tab);
                QCOMPARE(iface->role(), QAccessible::PageTab);
                QCOMPARE(bool(iface->state().selected), tab == selected);
                QVERIFY(!iface->state().checked);
                QCOMPARE(iface->text(QAccessible::Description) == QStringLiteral("Selected"), tab == selected);
                QCOMPARE(tab->isSelected(), tab == selected);
            }
        };
        check(tabs.first());
        QTest::mouseClick(tabs.first(), Qt::LeftButton);
        check(tabs.first());
        AccessibilityListener::clear();
        QTest::mouseClick(tabs.at(1), Qt::LeftButton);
        check(tabs.at(1));
        QCOMPARE(AccessibilityListener::of(tabs.at(1), QAccessible::Selection).size(), 1);
    }

    // The picture of a finished generation: an image named by its prompt whose press
    // action opens it, as a click does.
    void generatedPictureIsAnImage()
    {
        auto item = std::make_shared<GenerationItem>();
        item->id = QStringLiteral("1700000000000");
        item->projectId = QStringLiteral("1");
        item->prompt = QStringLiteral("a lighthouse at dusk");
        item->aspectRatio = QStringLiteral("16:9");
        item->modelName = QStringLiteral("Flux Kontext Dev");
        item->status = GenerationStatus::completed;
        item->imageBytes = GeneratedMedia::png(64, 36);
        auto *bubble = new GenerationBubble(item, nullptr, {}, window.get());
        window->layout()->addWidget(bubble);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *frame = bubble->findChild<MediaFrame *>();
        QVERIFY(frame);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(frame);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        QCOMPARE(iface->text(QAccessible::Name), item->prompt);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Full Preview"));
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The press itself: the frame's tap, which the bubble answers with the full view.
        QObject::disconnect(frame, &MediaFrame::tapped, nullptr, nullptr);
        QSignalSpy tapped(frame, &MediaFrame::tapped);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tapped.size(), 1);
    }

    void focusComesBeforeTheCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::FocusReason>("reason");
        // Reached by Tab, a field selects its text: the selection and the caret move first.
        QTest::newRow("by Tab, with text") << QStringLiteral("a fox in the snow") << Qt::TabFocusReason;
        QTest::newRow("by Tab, empty") << QString() << Qt::TabFocusReason;
        QTest::newRow("by Shift+Tab, with text") << QStringLiteral("portraits") << Qt::BacktabFocusReason;
        QTest::newRow("by a click, with text") << QStringLiteral("portraits") << Qt::MouseFocusReason;
    }

    void focusComesBeforeTheCaret()
    {
        QFETCH(QString, text);
        QFETCH(Qt::FocusReason, reason);
        auto *before = new QPushButton(QStringLiteral("Before"), window.get());
        auto *field = new QLineEdit(text, window.get());
        field->setAccessibleName(QStringLiteral("Prompt"));
        field->setCursorPosition(0);
        window->layout()->addWidget(before);
        window->layout()->addWidget(field);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        AccessibilityListener::clear();
        field->setFocus(reason);
        QVERIFY(field->hasFocus());
        QCoreApplication::processEvents();
        const QList<QAccessible::Event> order = AccessibilityListener::sequence(
            field, {QAccessible::Focus, QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged});
        QVERIFY2(!order.isEmpty(), "nothing was reported");
        QCOMPARE(order.first(), QAccessible::Focus);
        QCOMPARE(order.count(QAccessible::Focus), 1);
        // The moves are not lost, only later.
        if (!text.isEmpty() && reason != Qt::MouseFocusReason)
            QVERIFY(order.size() > 1);
    }
};

QTEST_MAIN(TestAccessibleRoles)
#include "tst_accessible_roles.moc"
