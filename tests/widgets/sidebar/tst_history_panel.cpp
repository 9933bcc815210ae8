#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "models/project_item.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/sidebar/sidebar_project_tile.h"

namespace {

ProjectItem project(const QString &id, const QString &title, bool pinned)
{
    ProjectItem p;
    p.id = id;
    p.title = title;
    p.isPinned = pinned;
    p.createdAt = p.updatedAt = QDateTime::fromMSecsSinceEpoch(id.toLongLong());
    return p;
}

// Two pinned and two other projects, most recent first.
QList<ProjectItem> fourProjects()
{
    return {project("1001", "Alpha Sunset", true), project("1002", "Gamma Sunset", false),
            project("1003", "Beta Ocean", true), project("1004", "Delta Forest", false)};
}

// Projects 1001, 1002, … with these titles, the odd ones pinned as in fourProjects().
QList<ProjectItem> titled(const QStringList &titles)
{
    QList<ProjectItem> out;
    for (int i = 0; i < titles.size(); ++i)
        out << project(QString::number(1001 + i), titles[i], i % 2 == 0);
    return out;
}

// Of the pixels of `image` in `area`, the one that differs most from `background`.
QColor inkIn(const QImage &image, const QRect &area, const QColor &background)
{
    QColor ink = background;
    int most = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                          + qAbs(c.blue() - background.blue());
            if (d > most) {
                most = d;
                ink = c;
            }
        }
    return ink;
}

// `color` laid over `background`.
QColor over(const QColor &color, const QColor &background)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + background.redF() * (1 - a),
                            color.greenF() * a + background.greenF() * (1 - a),
                            color.blueF() * a + background.blueF() * (1 - a));
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

} // namespace

class TestHistoryPanel : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> window;
    HistoryPanel *panel = nullptr;
    QLineEdit *outside = nullptr;
    QStringList selected;
    QList<QPair<QString, QString>> renames;
    QList<ProjectItem> pins;
    QList<ProjectItem> deletes;
    int creates = 0;

    void show(const QList<ProjectItem> &projects, const std::optional<QString> &current = std::nullopt)
    {
        window = std::make_unique<QWidget>();
        window->resize(318, 640);
        auto *column = new QVBoxLayout(window.get());
        outside = new QLineEdit(window.get());
        outside->setObjectName("outside");
        column->addWidget(outside);
        panel = new HistoryPanel([this] { ++creates; }, [this](QString id) { selected << id; },
                                 [this](QString id, QString title) {
                                     renames.append({id, title});
                                 },
                                 [this](ProjectItem p) { pins << p; }, [this](ProjectItem p) { deletes << p; },
                                 window.get());
        column->addWidget(panel, 1);
        panel->setProjects(projects, current);
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Starts the inline rename of a row through its menu, as a user does.
    SidebarProjectTile *startRename(const QString &id)
    {
        SidebarProjectTile *tile = panel->tileFor(id);
        if (!tile)
            return nullptr;
        SidebarMenu *menu = tile->openMenu();
        if (!menu)
            return nullptr;
        QTest::mouseClick(menu->entry("rename"), Qt::LeftButton);
        return tile;
    }

    bool fieldReady(SidebarProjectTile *tile)
    {
        return tile->editField() && tile->editField()->hasFocus()
               && tile->editField()->selectedText() == tile->editField()->text();
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }
    void init()
    {
        selected.clear();
        renames.clear();
        pins.clear();
        deletes.clear();
        creates = 0;
    }
    void cleanup()
    {
        panel = nullptr;
        window.reset();
    }

    void emptyList()
    {
        show({});
        QCOMPARE(panel->shownRows(), QStringList({"Recent Chats", "No recent chats yet"}));
        QCOMPARE(panel->newButton()->text(), QString("New Creation Chat"));
        QCOMPARE(panel->searchField()->placeholderText(), QString("Search Chats & Generations"));
        QTest::mouseClick(panel->newButton(), Qt::LeftButton);
        QCOMPARE(creates, 1);
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty shows all, pinned first")
            << ""
            << "" << QStringList{"Pinned Chats", "Alpha Sunset", "Beta Ocean",
                                 "Recent Chats", "Gamma Sunset", "Delta Forest"};
        QTest::newRow("pinned only") << "alpha"
                                     << "alpha"
                                     << QStringList{"Pinned Chats", "Alpha Sunset", "Recent Chats",
                                                    "No recent chats yet"};
        QTest::newRow("no pinned match drops its header") << "forest"
                                                          << "forest" << QStringList{"Recent Chats", "Delta Forest"};
        QTest::newRow("no match") << "zebra"
                                  << "zebra" << QStringList{"Recent Chats", "No recent chats yet"};
        QTest::newRow("blanks and case") << "  SunSET  "
                                         << "sunset"
                                         << QStringList{"Pinned Chats", "Alpha Sunset", "Recent Chats", "Gamma Sunset"};
        QTest::newRow("ids are not searched") << "100"
                                              << "100" << QStringList{"Recent Chats", "No recent chats yet"};
        QTest::newRow("inner blank kept")
            << "a s"
            << "a s" << QStringList{"Pinned Chats", "Alpha Sunset", "Recent Chats", "Gamma Sunset"};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        show(fourProjects());
        QTest::keyClicks(panel->searchField(), typed);
        QCOMPARE(panel->searchQuery(), query);
        QCOMPARE(panel->shownRows(), rows);
    }

    // New inputs are searched by their own titles (the lower-cased titles follow them),
    // whether the query came before them or not.
    void searchFollowsNewTitles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("rows");
        const QStringList four{"Alpha Sunset", "Gamma Sunset", "Beta Ocean", "Delta Forest"};
        QTest::newRow("renamed into the search")
            << four << "ocean" << QStringList{"Alpha Sunset", "Ocean Drive", "Beta Ocean", "Delta Forest"}
            << QStringList{"Pinned Chats", "Beta Ocean", "Recent Chats", "Ocean Drive"};
        QTest::newRow("renamed out of the search")
            << four << "sunset" << QStringList{"Alpha Dawn", "Gamma Sunset", "Beta Ocean", "Delta Forest"}
            << QStringList{"Recent Chats", "Gamma Sunset"};
        QTest::newRow("as many projects, all new")
            << four << "river" << QStringList{"Red River", "Quiet Lake", "River Mouth", "Stone"}
            << QStringList{"Pinned Chats", "Red River", "River Mouth", "Recent Chats", "No recent chats yet"};
        QTest::newRow("capitals in a new title")
            << four << "gamma" << QStringList{"Alpha Sunset", "GAMMA SUNSET", "Beta Ocean", "Delta Forest"}
            << QStringList{"Recent Chats", "GAMMA SUNSET"};
        QTest::newRow("typed before any project")
            << QStringList{} << "delta" << four << QStringList{"Recent Chats", "Delta Forest"};
        QTest::newRow("all projects gone")
            << four << "a" << QStringList{} << QStringList{"Recent Chats", "No recent chats yet"};
    }
    void searchFollowsNewTitles()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QStringList, rows);
        show(titled(before));
        QTest::keyClicks(panel->searchField(), typed);
        panel->setProjects(titled(after), std::nullopt);
        QCOMPARE(panel->shownRows(), rows);
        // The search cleared shows every new title.
        panel->searchField()->clear();
        for (const QString &title : after)
            QVERIFY2(panel->shownRows().contains(title), qPrintable(title));
    }

    // A row's icon and a pinned row's star are drawn in the colours of their roles in the
    // theme in effect, in their places, through theme changes both ways.
    void rowGlyphsFollowTheTheme_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("current");
        QTest::newRow("other project") << "1002" << false;
        QTest::newRow("pinned project") << "1001" << false;
        QTest::newRow("current project") << "1004" << true;
        QTest::newRow("current pinned project") << "1003" << true;
    }
    void rowGlyphsFollowTheTheme()
    {
        QFETCH(QString, id);
        QFETCH(bool, current);
        show(fourProjects(), current ? std::optional<QString>(id) : std::nullopt);
        auto dark = qScopeGuard([] { TaverinTheme::apply(TaverinTheme::dark()); });
        SidebarProjectTile *tile = panel->tileFor(id);
        QVERIFY(tile && tile->isSelected() == current && !tile->showsMenuButton());
        const int mid = tile->height() / 2;
        const int right = tile->width() - 8;
        for (const ThemeData *theme : {&TaverinTheme::light(), &TaverinTheme::dark(), &TaverinTheme::light()}) {
            TaverinTheme::apply(*theme);
            const QImage shot = window->grab(QRect(tile->mapTo(window.get(), QPoint()), tile->size()))
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
            // Beside the icon (before the title) and right of the star: the row's own fill.
            const QColor besideIcon = shot.pixelColor(32, mid);
            const QColor besideStar = shot.pixelColor(right + 3, mid);
            const QColor icon = themeColor(current ? ColorRole::accentDeep : ColorRole::sidebarIcon);
            const QColor iconInk = inkIn(shot, QRect(10, mid - 9, 18, 18), besideIcon);
            QVERIFY2(near(iconInk, over(icon, besideIcon)),
                     qPrintable(iconInk.name() + " " + over(icon, besideIcon).name()));
            const QColor starInk = inkIn(shot, QRect(right - 15, mid - 7, 15, 15), besideStar);
            if (tile->isPinned())
                QVERIFY2(near(starInk, themeColor(ColorRole::sidebarStar)), qPrintable(starInk.name()));
            else
                QVERIFY2(near(starInk, besideStar), qPrintable(starInk.name()));
        }
    }

    void tapAndSelection()
    {
        show(fourProjects(), QString("1003"));
        QVERIFY(panel->tileFor("1003")->isSelected());
        QVERIFY(!panel->tileFor("1001")->isSelected());
        QTest::mouseClick(panel->tileFor("1004"), Qt::LeftButton);
        QCOMPARE(selected, QStringList{"1004"});
        panel->tileFor("1002")->setFocus();
        QTest::keyClick(panel->tileFor("1002"), Qt::Key_Return);
        QCOMPARE(selected, QStringList({"1004", "1002"}));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("reported"); // empty: nothing reported
        QTest::newRow("trimmed, Enter") << "  Night Drive  " << false << "Night Drive";
        QTest::newRow("trimmed, confirm button") << "  Night Drive  " << true << "Night Drive";
        QTest::newRow("blanks") << "    " << false << "";
        QTest::newRow("empty by button") << "" << true << "";
        QTest::newRow("same title") << "Gamma Sunset" << false << "";
        QTest::newRow("same title with blanks") << "  Gamma Sunset " << true << "";
        QTest::newRow("case differs") << "gamma sunset" << false << "gamma sunset";
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byButton);
        QFETCH(QString, reported);
        show(fourProjects());
        SidebarProjectTile *tile = startRename("1002");
        QVERIFY(tile);
        QTRY_VERIFY(fieldReady(tile));
        QCOMPARE(tile->editField()->text(), QString("Gamma Sunset"));
        QTest::keyClick(tile->editField(), Qt::Key_Backspace);
        QTest::keyClicks(tile->editField(), typed);
        if (byButton)
            // The press moves the focus away from the field before the click completes.
            QTest::mouseClick(tile->confirmButton(), Qt::LeftButton);
        else
            QTest::keyClick(tile->editField(), Qt::Key_Return);
        QVERIFY(!tile->isEditing());
        if (reported.isEmpty())
            QVERIFY(renames.isEmpty());
        else
            QCOMPARE(renames, (QList<QPair<QString, QString>>{{"1002", reported}}));
        // The old title stays until the workspace passes the new one in.
        QCOMPARE(tile->title(), QString("Gamma Sunset"));
        QCOMPARE(tile->editField()->text(), QString("Gamma Sunset"));
        QVERIFY(pins.isEmpty() && deletes.isEmpty() && selected.isEmpty());
        QVERIFY(BottomNotice::currentText(panel).isEmpty());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("click elsewhere") << "click";
        QTest::newRow("focus leaves the row") << "focus";
    }
    void cancel()
    {
        QFETCH(QString, how);
        show(fourProjects());
        SidebarProjectTile *tile = startRename("1001");
        QTRY_VERIFY(fieldReady(tile));
        QTest::keyClicks(tile->editField(), "Changed");
        if (how == "escape")
            QTest::keyClick(tile->editField(), Qt::Key_Escape);
        else if (how == "cancel")
            QTest::mouseClick(tile->cancelButton(), Qt::LeftButton);
        else if (how == "click")
            QTest::mouseClick(panel->tileFor("1004"), Qt::LeftButton);
        else
            outside->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!tile->isEditing());
        QCOMPARE(tile->editField()->text(), QString("Alpha Sunset"));
        QVERIFY(renames.isEmpty());
        // Focus that moves to the row's own buttons keeps the rename.
        tile->_startEditing();
        QTRY_VERIFY(fieldReady(tile));
        tile->confirmButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(tile->isEditing());
        tile->_cancelEditing();
    }

    void menuActions_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pinCalls");
        QTest::addColumn<int>("deleteCalls");
        QTest::addColumn<QString>("notice");
        QTest::newRow("share") << "share" << 0 << 0 << "Share is coming soon.";
        QTest::newRow("pin") << "pin" << 1 << 0 << "";
        QTest::newRow("archive") << "archive" << 0 << 0 << "Archive is coming soon.";
        QTest::newRow("delete, no question") << "delete" << 0 << 1 << "";
        QTest::newRow("move") << "moveToProject" << 0 << 0 << "Move to project is coming soon.";
    }
    void menuActions()
    {
        QFETCH(QString, value);
        QFETCH(int, pinCalls);
        QFETCH(int, deleteCalls);
        QFETCH(QString, notice);
        show(fourProjects());
        SidebarProjectTile *tile = panel->tileFor("1003");
        SidebarMenu *menu = tile->openMenu();
        QVERIFY(tile->isMenuOpen());
        QCOMPARE(menu->labels(),
                 QStringList({"Share", "Rename", "Unpin chat", "Archive", "Delete", "Move to project"}));
        QVERIFY(menu->entry("delete")->property("destructive").toBool());
        QTest::mouseClick(menu->entry(value), Qt::LeftButton);
        QVERIFY(!tile->isMenuOpen());
        QCOMPARE(int(pins.size()), pinCalls);
        QCOMPARE(int(deletes.size()), deleteCalls);
        for (const ProjectItem &p : pins + deletes)
            QCOMPARE(p, fourProjects()[2]);
        QCOMPARE(BottomNotice::currentText(panel), notice);
        QVERIFY(!tile->isEditing());
        QVERIFY(renames.isEmpty());
    }

    void menuOfUnpinnedAndClosingWithoutChoice()
    {
        show(fourProjects());
        SidebarProjectTile *tile = panel->tileFor("1002");
        SidebarMenu *menu = tile->openMenu();
        QCOMPARE(menu->labels().at(2), QString("Pin chat"));
        menu->close();
        QTRY_VERIFY(!tile->isMenuOpen());
        QVERIFY(pins.isEmpty() && deletes.isEmpty() && BottomNotice::currentText(panel).isEmpty());
    }

    void renameFromMenuSelectsWholeTitle()
    {
        show(fourProjects());
        SidebarProjectTile *tile = startRename("1004");
        QVERIFY(tile->isEditing());
        QVERIFY(!tile->isMenuOpen());
        QTRY_VERIFY(fieldReady(tile));
        QCOMPARE(tile->editField()->selectedText(), QString("Delta Forest"));
        // Choosing rename reports nothing anywhere.
        QVERIFY(pins.isEmpty() && deletes.isEmpty() && renames.isEmpty());
        QVERIFY(BottomNotice::currentText(panel).isEmpty());
    }

    void starAndMenuButton()
    {
        show(fourProjects());
        SidebarProjectTile *pinned = panel->tileFor("1001");
        QVERIFY(pinned->showsStar());
        QVERIFY(!panel->tileFor("1002")->showsStar());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(pinned, &enter);
        QVERIFY(pinned->isHovered());
        QVERIFY(!pinned->showsStar());
        QVERIFY(pinned->menuButton() && pinned->menuButton()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pinned, &leave);
        QVERIFY(pinned->showsStar());
        pinned->openMenu();
        QVERIFY(!pinned->showsStar());
        pinned->menu()->close();
        QTRY_VERIFY(pinned->showsStar());
    }

    void inPlaceUpdateKeepsSearchAndRename()
    {
        show(fourProjects(), QString("1001"));
        QTest::keyClicks(panel->searchField(), "a");
        const QStringList before = panel->shownRows();
        SidebarProjectTile *tile = startRename("1002");
        QTRY_VERIFY(fieldReady(tile));
        QTest::keyClicks(tile->editField(), "Half typed");
        SidebarProjectTile *other = panel->tileFor("1004");

        // The workspace rebuilds: another title changed, a new project, the order changed,
        // and the renamed project's own title changed elsewhere.
        QList<ProjectItem> next = fourProjects();
        next[3].title = "Delta Field";
        next[1].title = "Gamma Dawn";
        next.prepend(project("1005", "New Creation 5", false));
        std::swap(next[1], next[2]);
        panel->setProjects(next, QString("1005"));

        QCOMPARE(panel->searchField()->text(), QString("a"));
        QCOMPARE(panel->searchQuery(), QString("a"));
        QCOMPARE(panel->tileFor("1002"), tile);
        QCOMPARE(panel->tileFor("1004"), other);
        QVERIFY(tile->isEditing());
        QVERIFY(tile->editField()->hasFocus());
        QCOMPARE(tile->editField()->text(), QString("Half typed"));
        QCOMPARE(other->title(), QString("Delta Field"));
        QVERIFY(panel->tileFor("1005")->isSelected());
        QVERIFY(!panel->tileFor("1001")->isSelected());
        QVERIFY(before != panel->shownRows());
        QCOMPARE(panel->shownRows(), QStringList({"Pinned Chats", "Alpha Sunset", "Beta Ocean", "Recent Chats",
                                                  "New Creation 5", "Gamma Dawn", "Delta Field"}));
        QTest::keyClick(tile->editField(), Qt::Key_Return);
        QCOMPARE(renames, (QList<QPair<QString, QString>>{{"1002", "Half typed"}}));

        // A project that left the list takes its row with it.
        next.removeAt(0);
        panel->setProjects(next, QString("1001"));
        QVERIFY(!panel->tileFor("1005"));
    }

    // By keyboard alone: Tab from the search goes through every row, each followed by its
    // "Project actions" button (shown while the row or the button has the focus), rows
    // made as they scroll into view included, and then leaves the list; Space on the
    // button opens the row's menu.
    void tabReachesEveryRowAndItsActions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::newRow("one project") << 1 << 0;
        QTest::newRow("thirty projects, the current in the middle") << 30 << 14;
        QTest::newRow("thirty projects, the current last") << 30 << 29;
    }

    void tabReachesEveryRowAndItsActions()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QList<ProjectItem> projects;
        for (int i = 0; i < count; ++i)
            projects << project(QString::number(2000 + i), QString("Project %1").arg(i), false);
        show(projects, projects[current].id);
        auto *after = new QPushButton("Account menu", window.get());
        window->layout()->addWidget(after);
        after->show();
        panel->searchField()->setFocus(Qt::TabFocusReason);
        auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
        for (int i = 0; i < count; ++i) {
            tab();
            SidebarProjectTile *tile = panel->tileFor(projects[i].id);
            QVERIFY2(tile && QApplication::focusWidget() == tile,
                     qPrintable(QString("row %1: %2").arg(i).arg(QApplication::focusWidget()->accessibleName())));
            tab();
            QVERIFY2(QApplication::focusWidget() == tile->menuButton(),
                     qPrintable(QString("actions of row %1").arg(i)));
            QCOMPARE(tile->menuButton()->accessibleName(), QString("Project actions"));
            QVERIFY(tile->menuButton()->isVisible());
            if (i == current) {
                QTest::keyClick(tile->menuButton(), Qt::Key_Space);
                QTRY_VERIFY(tile->menu() && tile->menu()->isVisible());
                QVERIFY(tile->menu()->entry("rename") && tile->menu()->entry("pin") && tile->menu()->entry("delete"));
                tile->menu()->close();
                QTRY_VERIFY(!tile->isMenuOpen());
                tile->menuButton()->setFocus(Qt::TabFocusReason);
            }
        }
        tab();
        QCOMPARE(QApplication::focusWidget(), after);
        // The buttons left behind hide again; Shift+Tab goes back to the last row.
        QTest::keyClick(after, Qt::Key_Backtab);
        QVERIFY(QApplication::focusWidget() == panel->tileFor(projects.last().id)
                || QApplication::focusWidget() == panel->tileFor(projects.last().id)->menuButton());
        QVERIFY(count == 1 || !panel->tileFor(projects.first().id)->menuButton()->isVisible());
    }

    void onlyRowsInViewAreMade()
    {
        QList<ProjectItem> many;
        for (int i = 0; i < 1000; ++i)
            many << project(QString::number(1000000 + i), QString("Project %1").arg(i), i % 50 == 0);
        show(many);
        QVERIFY2(panel->madeTiles() < 60, qPrintable(QString::number(panel->madeTiles())));
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        SidebarProjectTile *last = panel->tileFor(many.last().id);
        QVERIFY(last && last->isVisible());
        QVERIFY(panel->madeTiles() < 120);
        QCOMPARE(panel->shownRows().size(), qsizetype(1000 + 2));
    }
};

QTEST_MAIN(TestHistoryPanel)
#include "tst_history_panel.moc"
