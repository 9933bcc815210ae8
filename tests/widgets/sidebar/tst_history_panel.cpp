/*
 * Drives a HistoryPanel in a real window with simulated keys, clicks, scrolling and focus changes,
 * and checks what it shows and what it reports back. Each test calls show(), which builds the
 * window and hands the panel callbacks that append to the fixture's fields; the test then acts on
 * the panel and compares those fields, shownRows() and the row widgets. Data goes the other way
 * through setProjects(), which the tests call again to stand for a rebuild by the owner. Rows are
 * looked up by project id with tileFor(), which can give null for a project far from the view.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "models/project_item.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/sidebar/sidebar_project_tile.h"

namespace {

// Ids have to be decimal numbers, because the timestamps come from them: "1001" gives 1001 ms
// after the epoch. A non-numeric id would make toLongLong() return 0 and put the project at the
// epoch itself.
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
    // The rows expected in the tests follow the order of this list within the pinned and the
    // recent group, not the timestamps, which grow with the id.
    return {project("1001", "Alpha Sunset", true), project("1002", "Gamma Sunset", false),
            project("1003", "Beta Ocean", true), project("1004", "Delta Forest", false)};
}

// Projects 1001, 1002, … with these titles, the odd ones pinned as in fourProjects().
QList<ProjectItem> titled(const QStringList &titles)
{
    QList<ProjectItem> out;
    // Id and pinning depend on the position alone, so two lists of the same length stand for the
    // same projects with changed titles. The first and third entries come out pinned.
    for (int i = 0; i < titles.size(); ++i)
        out << project(QString::number(1001 + i), titles[i], i % 2 == 0);
    return out;
}

// Of the pixels of `image` in `area`, the one that differs most from `background`.
QColor inkIn(const QImage &image, const QRect &area, const QColor &background)
{
    // An area that is empty or filled evenly with the background gives the background back, which
    // is how a row without a star is recognised.
    QColor ink = background;
    int most = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences, so antialiased edge
            // pixels, being mixed with the background, lose to the fully covered ones inside a
            // glyph.
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                          + qAbs(c.blue() - background.blue());
            // The strict comparison keeps the first of several equally distant pixels; starting
            // from -1 lets the first pixel in even at distance 0.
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
    // Plain source-over blending for an opaque background: white at alpha 0.5 over black gives 0.5
    // in each channel. It is needed because a theme colour may be translucent, while a grabbed
    // pixel holds the finished mix.
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + background.redF() * (1 - a),
                            color.greenF() * a + background.greenF() * (1 - a),
                            color.blueF() * a + background.blueF() * (1 - a));
}

// Compares channel by channel with an inclusive tolerance: 100 against 108 passes, 100 against 109
// does not. Alpha is left out, so translucent colours have to go through over() first.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

} // namespace

// Qt Test runs the private slots as tests, apart from the _data slots, which supply rows, and the
// init and cleanup hooks. The helpers are kept out of the slots section so that they are not run
// as tests. State lives in the fields, is emptied by init() before each run, and is filled by the
// panel's callbacks.
class TestHistoryPanel : public QObject
{
    Q_OBJECT
private:
    // Owns the whole widget tree: the panel and the outside field are its children, so the two raw
    // pointers below are valid only as long as this window lives.
    std::unique_ptr<QWidget> window;
    HistoryPanel *panel = nullptr;
    // A place for the focus that belongs to the window but not to the panel; cancel() uses it to
    // take the focus out of a row being renamed.
    QLineEdit *outside = nullptr;
    // Ids in the order the panel reported them, so a repeated or misplaced report shows up in the
    // comparison as well as an absent one.
    QStringList selected;
    QList<QPair<QString, QString>> renames;
    // Whole items as handed to the callbacks, so tests can check that the project arrives
    // unchanged as well as that it arrives.
    QList<ProjectItem> pins;
    QList<ProjectItem> deletes;
    int creates = 0;

    // Builds a fresh window around the panel, replacing an earlier one, and returns once it is
    // active. Projects go in before the window is shown, so the first layout already has its rows.
    void show(const QList<ProjectItem> &projects, const std::optional<QString> &current = std::nullopt)
    {
        window = std::make_unique<QWidget>();
        // A fixed size keeps the number of rows that fit the same from test to test, which the
        // scrolling tests build on.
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
        // The stretch gives the panel the height the line edit leaves over, so its scroll area has
        // a proper viewport to fill with rows.
        column->addWidget(panel, 1);
        panel->setProjects(projects, current);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Widgets get the keyboard focus only in an active window; without this wait the focus
        // checks in the tests could run too early.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Starts the inline rename of a row through its menu, as a user does.
    SidebarProjectTile *startRename(const QString &id)
    {
        // Returns null when the project has no row widget at the moment or its menu does not open,
        // so a project far from the view has to be scrolled to first. The field may still be
        // waiting for the focus on return; callers poll fieldReady() before they type.
        SidebarProjectTile *tile = panel->tileFor(id);
        if (!tile)
            return nullptr;
        SidebarMenu *menu = tile->openMenu();
        if (!menu)
            return nullptr;
        // Entries are looked up by their key, "rename", not by the label shown to the user.
        QTest::mouseClick(menu->entry("rename"), Qt::LeftButton);
        return tile;
    }

    // Projects 1000000, 1000001, … titled "Project 0", "Project 1", …, every 50th pinned.
    static QList<ProjectItem> numbered(int count)
    {
        // Titles are unique and carry the index, which idAt() and showsRowsInView() rely on. With
        // 10000 projects, 200 are pinned: indexes 0, 50, 100 and so on up to 9950.
        QList<ProjectItem> out;
        for (int i = 0; i < count; ++i)
            out << project(QString::number(1000000 + i), QString("Project %1").arg(i), i % 50 == 0);
        return out;
    }

    // The id of the numbered project on a row of shownRows().
    QString idAt(int row) const { return QString::number(1000000 + panel->shownRows().at(row).mid(8).toInt()); }

    // Scrolls down from the top, half a screen at a time, until the project's row is in view.
    bool scrollToRowOf(const QString &id)
    {
        // Half-page steps overlap, so no row is jumped over. The step has to be above 0 for the
        // loop to end, which needs a page step of at least 2.
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        for (int value = 0;; value += bar->pageStep() / 2) {
            bar->setValue(value);
            // The null check comes first because a row widget may not exist until its project is
            // near the view.
            if (panel->tileFor(id) && inView(panel->tileFor(id)))
                return true;
            // The value may run past the end, and setValue() clamps it, so the bottom is examined
            // before giving up: with a maximum of 900 and steps of 200, the last try asks for 1000
            // and looks at 900.
            if (value >= bar->maximum())
                return false;
        }
    }

    // A row counts as in view when even one pixel of it lies in the viewport. The viewport has to
    // be an ancestor of the row, as mapTo() requires.
    bool inView(const QWidget *row) const
    {
        const QWidget *viewport = panel->scrollArea()->viewport();
        return row->isVisible() && QRect(row->mapTo(viewport, QPoint()), row->size()).intersects(viewport->rect());
    }

    // The rows the user sees are the list's rows in order: the shown row widgets in the
    // viewport, top to bottom, carry consecutive project titles of shownRows() (headers
    // between them aside), one below the other without overlapping, each the row of its
    // project, and only the current project's row is marked.
    bool showsRowsInView(const QList<ProjectItem> &projects, const std::optional<QString> &current)
    {
        // Goes from title back to id, so titles must be unique: of two projects with the same
        // title the later would win, and the earlier one's row would be reported as wrong.
        QHash<QString, QString> idOf;
        for (const ProjectItem &p : projects)
            idOf.insert(p.title, p.id);
        QList<SidebarProjectTile *> seen;
        // The search is recursive and also finds row widgets that are hidden or parked outside the
        // viewport, hence the filter.
        for (SidebarProjectTile *tile : panel->scrollArea()->widget()->findChildren<SidebarProjectTile *>())
            if (inView(tile))
                seen << tile;
        // The order of child widgets says nothing about their place on screen once rows are
        // reused, so they are sorted by position.
        std::sort(seen.begin(), seen.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        const QStringList rows = panel->shownRows();
        auto isLabel = [](const QString &row) {
            return row == "Pinned Chats" || row == "Recent Chats" || row == "No recent chats yet";
        };
        // With nothing but headers and the placeholder to list, the right picture is no row at
        // all; a leftover row widget in view makes the check fail.
        if (std::all_of(rows.cbegin(), rows.cend(), isLabel))
            return seen.isEmpty();
        if (seen.isEmpty())
            return false;
        // The topmost visible row sets the starting point; from there each further row has to be
        // the next project title. An unknown title gives -1, which the first pass of the loop
        // turns into a failure.
        qsizetype at = rows.indexOf(seen.first()->title());
        for (int i = 0; i < seen.size(); ++i) {
            SidebarProjectTile *tile = seen[i];
            if (i > 0) {
                // Steps to the next project and over any labels between. After "Beta Ocean",
                // "Recent Chats", "Gamma Sunset" the walk goes from the first straight to the
                // third.
                do
                    ++at;
                while (at < rows.size() && isLabel(rows[at]));
                // Tests for overlap only; space between two rows is accepted because a header may
                // stand there.
                if (tile->y() < seen[i - 1]->y() + tile->height()) {
                    qWarning() << "rows overlap at" << tile->title();
                    return false;
                }
            }
            const QString id = idOf.value(tile->title());
            // The range tests come before rows[at], so a bad index is never read. Without a
            // current project the last comparison demands that the row is unmarked. Comparing
            // tileFor() with the widget catches a row that shows the right title but is registered
            // for another project.
            if (at < 0 || at >= rows.size() || rows[at] != tile->title() || panel->tileFor(id) != tile
                || tile->isSelected() != (current && *current == id)) {
                // value() gives an empty string for an index out of range, so the message can be
                // built in every failing case.
                qWarning() << "row" << i << tile->title() << "where" << rows.value(at) << "belongs";
                return false;
            }
        }
        return true;
    }

    // True once typing would replace the whole title: the field exists, has the focus and its full
    // text is selected. Used with QTRY_VERIFY, since the focus may arrive a few turns of the event
    // loop after the menu click.
    bool fieldReady(SidebarProjectTile *tile)
    {
        return tile->editField() && tile->editField()->hasFocus()
               && tile->editField()->selectedText() == tile->editField()->text();
    }

private slots:
    // Runs once before all tests. The theme is shared by the whole process, so a test that changes
    // it has to put the dark one back.
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }
    void init()
    {
        // Runs before each data row too, not just once per test function, so counts such as
        // creates start from zero every time.
        selected.clear();
        renames.clear();
        pins.clear();
        deletes.clear();
        creates = 0;
    }
    void cleanup()
    {
        // Runs after a failed test as well. The pointer is cleared before the window, and the
        // panel with it, is destroyed.
        panel = nullptr;
        window.reset();
    }

    // Without pinned projects the pinned header is left out, while the recent header stays with a
    // placeholder line under it.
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
        // "typed" is what the user enters, "query" what the panel makes of it: trimmed at both
        // ends and lower-cased, with blanks inside kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty shows all, pinned first")
            << ""
            << "" << QStringList{"Pinned Chats", "Alpha Sunset", "Beta Ocean",
                                 "Recent Chats", "Gamma Sunset", "Delta Forest"};
        // The two headers behave differently: the recent one stays with its placeholder when the
        // matches are all pinned, the pinned one disappears when it has no match.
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
        // All four ids contain "100", so a search that looked at ids would list every project
        // here.
        QTest::newRow("ids are not searched") << "100"
                                              << "100" << QStringList{"Recent Chats", "No recent chats yet"};
        // "alpha sunset" and "gamma sunset" contain "a s" across the word break; "beta ocean" and
        // "delta forest" do not.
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
        // Keys arrive one by one and the result is compared with no wait in between, so the filter
        // has to be applied synchronously with each change of the text.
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
        // "Ocean Drive" takes the second place, which is not pinned, and so appears under the
        // recent header although it comes before "Beta Ocean" in the list.
        QTest::newRow("renamed into the search")
            << four << "ocean" << QStringList{"Alpha Sunset", "Ocean Drive", "Beta Ocean", "Delta Forest"}
            << QStringList{"Pinned Chats", "Beta Ocean", "Recent Chats", "Ocean Drive"};
        // "Alpha Dawn" no longer matches, and as it was the one pinned match, the pinned header
        // goes with it.
        QTest::newRow("renamed out of the search")
            << four << "sunset" << QStringList{"Alpha Dawn", "Gamma Sunset", "Beta Ocean", "Delta Forest"}
            << QStringList{"Recent Chats", "Gamma Sunset"};
        // The list keeps its length and its ids, so searchable titles refreshed only when the
        // count or the ids change would still be the old ones here.
        QTest::newRow("as many projects, all new")
            << four << "river" << QStringList{"Red River", "Quiet Lake", "River Mouth", "Stone"}
            << QStringList{"Pinned Chats", "Red River", "River Mouth", "Recent Chats", "No recent chats yet"};
        QTest::newRow("capitals in a new title")
            << four << "gamma" << QStringList{"Alpha Sunset", "GAMMA SUNSET", "Beta Ocean", "Delta Forest"}
            << QStringList{"Recent Chats", "GAMMA SUNSET"};
        // The query is entered while the list is empty and has to be kept and applied once
        // projects arrive.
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
        // The text in the search field is not touched here; the panel has to filter the new list
        // by the query it already holds.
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
        // Restores the theme on every way out, including the early return of a failed check, so
        // later tests find the dark theme.
        auto dark = qScopeGuard([] { TaverinTheme::apply(TaverinTheme::dark()); });
        SidebarProjectTile *tile = panel->tileFor(id);
        // The menu button takes the star's place on a hovered or focused row, so it has to be
        // hidden before the star can be measured.
        QVERIFY(tile && tile->isSelected() == current && !tile->showsMenuButton());
        const int mid = tile->height() / 2;
        // The star's box ends 8 pixels from the row's right edge. For a row 300 wide that is 292:
        // the star is sought at x 277 to 291 and the bare fill sampled at 295.
        const int right = tile->width() - 8;
        // The test starts in the dark theme, so this order gives dark to light, light to dark and
        // back to light on the same row widget, which catches colours kept from an earlier theme.
        for (const ThemeData *theme : {&TaverinTheme::light(), &TaverinTheme::dark(), &TaverinTheme::light()}) {
            TaverinTheme::apply(*theme);
            // Grabbing from the window gives the row as it looks on top of what lies behind it,
            // and RGB32 drops the alpha channel. The samples below use widget coordinates as pixel
            // positions, which match at a device pixel ratio of 1.
            const QImage shot = window->grab(QRect(tile->mapTo(window.get(), QPoint()), tile->size()))
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
            // Beside the icon (before the title) and right of the star: the row's own fill.
            const QColor besideIcon = shot.pixelColor(32, mid);
            const QColor besideStar = shot.pixelColor(right + 3, mid);
            const QColor icon = themeColor(current ? ColorRole::accentDeep : ColorRole::sidebarIcon);
            // Covers x 10 to 27, which stays clear of the background sample at x 32.
            const QColor iconInk = inkIn(shot, QRect(10, mid - 9, 18, 18), besideIcon);
            QVERIFY2(near(iconInk, over(icon, besideIcon)),
                     qPrintable(iconInk.name() + " " + over(icon, besideIcon).name()));
            // Sampled for unpinned rows too: there the strongest pixel has to equal the row's
            // fill, which proves that no star is drawn.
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
        // Return on a focused row has to report through the same callback as a click. Since the
        // list is appended to, the comparison also shows that setting the focus alone selects
        // nothing.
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
        // Blanks trim to an empty title, which ends the rename without a report, as an unchanged
        // title does.
        QTest::newRow("blanks") << "    " << false << "";
        QTest::newRow("empty by button") << "" << true << "";
        QTest::newRow("same title") << "Gamma Sunset" << false << "";
        QTest::newRow("same title with blanks") << "  Gamma Sunset " << true << "";
        // The comparison with the old title is case-sensitive, so a change of capitals alone
        // counts as a rename.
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
        // Removes the selected title first. The row with empty input needs this: typing nothing
        // would otherwise leave the old title in the field and test the unchanged case instead.
        QTest::keyClick(tile->editField(), Qt::Key_Backspace);
        QTest::keyClicks(tile->editField(), typed);
        if (byButton)
            // The press moves the focus away from the field before the click completes.
            QTest::mouseClick(tile->confirmButton(), Qt::LeftButton);
        else
            QTest::keyClick(tile->editField(), Qt::Key_Return);
        // Checked without waiting: both Enter and the confirm button end the rename before the
        // event returns.
        QVERIFY(!tile->isEditing());
        if (reported.isEmpty())
            QVERIFY(renames.isEmpty());
        else
            QCOMPARE(renames, (QList<QPair<QString, QString>>{{"1002", reported}}));
        // The old title stays until the workspace passes the new one in.
        QCOMPARE(tile->title(), QString("Gamma Sunset"));
        // The field falls back to the stored title, so the next rename does not start from text
        // entered earlier.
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
        // The whole title is selected at this point, so the keys replace it; the later check that
        // the old title is back therefore means something.
        QTest::keyClicks(tile->editField(), "Changed");
        if (how == "escape")
            QTest::keyClick(tile->editField(), Qt::Key_Escape);
        else if (how == "cancel")
            QTest::mouseClick(tile->cancelButton(), Qt::LeftButton);
        else if (how == "click")
            QTest::mouseClick(panel->tileFor("1004"), Qt::LeftButton);
        else
            outside->setFocus(Qt::TabFocusReason);
        // Waits, because a rename ended by a loss of focus may be closed a turn of the event loop
        // later.
        QTRY_VERIFY(!tile->isEditing());
        QCOMPARE(tile->editField()->text(), QString("Alpha Sunset"));
        QVERIFY(renames.isEmpty());
        // Focus that moves to the row's own buttons keeps the rename.
        tile->_startEditing();
        QTRY_VERIFY(fieldReady(tile));
        // The confirm button belongs to the row. If leaving the field alone cancelled the rename,
        // tabbing to this button would discard what the user had typed.
        tile->confirmButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(tile->isEditing());
        tile->_cancelEditing();
    }

    void menuActions_data()
    {
        // "value" is the entry's key. An empty notice means that none may appear.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pinCalls");
        QTest::addColumn<int>("deleteCalls");
        QTest::addColumn<QString>("notice");
        QTest::newRow("share") << "share" << 0 << 0 << "Share is coming soon.";
        QTest::newRow("pin") << "pin" << 1 << 0 << "";
        QTest::newRow("archive") << "archive" << 0 << 0 << "Archive is coming soon.";
        // Deleting reports at once; a confirmation step in between would leave the count at 0 and
        // fail this row.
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
        // Project 1003 is pinned, which is why the third label reads "Unpin chat".
        SidebarProjectTile *tile = panel->tileFor("1003");
        SidebarMenu *menu = tile->openMenu();
        QVERIFY(tile->isMenuOpen());
        QCOMPARE(menu->labels(),
                 QStringList({"Share", "Rename", "Unpin chat", "Archive", "Delete", "Move to project"}));
        // A dynamic property, read as false when it is not set at all.
        QVERIFY(menu->entry("delete")->property("destructive").toBool());
        QTest::mouseClick(menu->entry(value), Qt::LeftButton);
        QVERIFY(!tile->isMenuOpen());
        QCOMPARE(int(pins.size()), pinCalls);
        QCOMPARE(int(deletes.size()), deleteCalls);
        // The item is handed over as it was, with isPinned still true for "pin": the panel reports
        // the request and leaves the change to its owner. For the entries without a callback both
        // lists are empty and nothing is compared.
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
        // Closing without a choice has to reset the row's menu state too, otherwise the star would
        // stay hidden and the button shown.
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
        // The event is sent straight to the row, so hovering does not depend on where the real
        // pointer is. The three points are the local, the scene and the global position.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(pinned, &enter);
        QVERIFY(pinned->isHovered());
        QVERIFY(!pinned->showsStar());
        QVERIFY(pinned->menuButton() && pinned->menuButton()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pinned, &leave);
        QVERIFY(pinned->showsStar());
        // The pointer has left by now, so an open menu alone is enough to keep the star hidden
        // until it closes.
        pinned->openMenu();
        QVERIFY(!pinned->showsStar());
        pinned->menu()->close();
        QTRY_VERIFY(pinned->showsStar());
    }

    void inPlaceUpdateKeepsSearchAndRename()
    {
        show(fourProjects(), QString("1001"));
        // All four titles contain an "a", and so do the new ones below, so the search is active
        // without hiding any row.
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
        // After the prepend the order is 1005, 1001, 1002, 1003, 1004; the swap puts 1002 before
        // 1001. The pinned group still lists Alpha before Beta, and the renamed project keeps its
        // place among the recent ones.
        std::swap(next[1], next[2]);
        panel->setProjects(next, QString("1005"));

        QCOMPARE(panel->searchField()->text(), QString("a"));
        QCOMPARE(panel->searchQuery(), QString("a"));
        // Comparing pointers proves that the rows were updated in place. A rebuilt row would show
        // the same title but lose the focus and the half-typed text.
        QCOMPARE(panel->tileFor("1002"), tile);
        QCOMPARE(panel->tileFor("1004"), other);
        QVERIFY(tile->isEditing());
        QVERIFY(tile->editField()->hasFocus());
        // The project's title has become "Gamma Dawn" meanwhile, and the text being typed must not
        // be overwritten by it.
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
        // The removed entry is 1005, which was also the current project, so its row goes while the
        // mark moves back to 1001.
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
        // Made after the panel, it follows the panel in the Tab order and shows where the focus
        // goes once the list is left.
        auto *after = new QPushButton("Account menu", window.get());
        window->layout()->addWidget(after);
        after->show();
        panel->searchField()->setFocus(Qt::TabFocusReason);
        // Sends the key to whatever has the focus at that moment, as the window system would, so
        // each call goes on from where the last one ended.
        auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
        for (int i = 0; i < count; ++i) {
            tab();
            // Looked up after the key press, because the row may be made only when Tab brings it
            // into view.
            SidebarProjectTile *tile = panel->tileFor(projects[i].id);
            QVERIFY2(tile && QApplication::focusWidget() == tile,
                     qPrintable(QString("row %1: %2").arg(i).arg(QApplication::focusWidget()->accessibleName())));
            tab();
            QVERIFY2(QApplication::focusWidget() == tile->menuButton(),
                     qPrintable(QString("actions of row %1").arg(i)));
            QCOMPARE(tile->menuButton()->accessibleName(), QString("Project actions"));
            QVERIFY(tile->menuButton()->isVisible());
            // Opening the menu once is enough; it is done in the middle or at the end so that the
            // walk also has to survive a menu on the way.
            if (i == current) {
                QTest::keyClick(tile->menuButton(), Qt::Key_Space);
                QTRY_VERIFY(tile->menu() && tile->menu()->isVisible());
                QVERIFY(tile->menu()->entry("rename") && tile->menu()->entry("pin") && tile->menu()->entry("delete"));
                tile->menu()->close();
                QTRY_VERIFY(!tile->isMenuOpen());
                // Puts the focus back on the button whatever the closed menu did with it, so the
                // next Tab starts from the expected place.
                tile->menuButton()->setFocus(Qt::TabFocusReason);
            }
        }
        // Two stops per project and one more to leave: 61 key presses for thirty projects.
        tab();
        QCOMPARE(QApplication::focusWidget(), after);
        // The buttons left behind hide again; Shift+Tab goes back to the last row.
        QTest::keyClick(after, Qt::Key_Backtab);
        SidebarProjectTile *last = panel->tileFor(projects.last().id);
        QVERIFY(last);
        // Both are accepted, since the button counts as a stop only while it is shown.
        QVERIFY(QApplication::focusWidget() == last || QApplication::focusWidget() == last->menuButton());
        auto othersHidden = [&] {
            for (const ProjectItem &p : std::as_const(projects)) {
                SidebarProjectTile *tile = panel->tileFor(p.id);
                // A project without a row widget cannot show a button, so it is passed over.
                if (tile && tile != last && tile->menuButton() && tile->menuButton()->isVisible())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(othersHidden());
    }

    // At any size the list shows the rows in view, each at its place with its project's
    // title and selection, top to bottom without a gap, with a few row widgets that are
    // reused as the list scrolls and is searched: as many at 10,000 projects as at 30.
    void rowsInViewAtAnySize_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("thirty") << 30;
        QTest::newRow("ten thousand") << 10000;
    }
    void rowsInViewAtAnySize()
    {
        QFETCH(int, count);
        const QList<ProjectItem> projects = numbered(count);
        // The empty case must not index the list. With 10000 projects the middle one is index
        // 5000, a multiple of 50, so the current project is a pinned one.
        const std::optional<QString> current = count ? std::optional<QString>(projects[count / 2].id) : std::nullopt;
        show(projects, current);
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        // Rows a viewport and half a screen each side hold, and the two headers.
        const int fit = panel->scrollArea()->viewport()->height() * 2 / SidebarProjectTile::rowHeight + 4;
        QVERIFY(showsRowsInView(projects, current));
        // Long jumps in both directions leave no row in common between two positions, so the row
        // widgets have to be given new projects. Ending at the bottom sets up the look at the last
        // project that follows.
        for (int value : {bar->maximum() / 2, bar->maximum(), bar->maximum() / 3, 0, bar->maximum()}) {
            bar->setValue(value);
            QVERIFY2(showsRowsInView(projects, current),
                     qPrintable(QString("at %1 of %2").arg(value).arg(bar->maximum())));
            // The bound depends on the viewport and not on the count: with a viewport of 480 and
            // rows of 40 it would be 24 + 4 = 28, for thirty projects as for ten thousand.
            QVERIFY2(panel->madeTiles() <= fit, qPrintable(QString::number(panel->madeTiles())));
        }
        if (count) {
            SidebarProjectTile *last = panel->tileFor(projects.last().id);
            QVERIFY(last && last->isVisible() && last->title() == projects.last().title);
        }
        // Every project is listed, under its header (the first is pinned).
        const qsizetype labels = count == 1 ? 3 : 2;
        // One project is pinned, so there are two headers and the placeholder: 1 + 3 rows. No
        // project gives the recent header and the placeholder, 0 + 2; larger lists have both
        // headers and no placeholder.
        QCOMPARE(panel->shownRows().size(), qsizetype(count) + labels);
        // A search from the end of the list: the rows that match, from the top.
        QTest::keyClicks(panel->searchField(), "project 1");
        // Of thirty projects, 11 match: 1 and 10 to 19. Of ten thousand it is 1111, so that search
        // still has to scroll. The list was at its end before, and the check fails if the view
        // stays past the shorter content.
        QVERIFY(showsRowsInView(projects, current));
        // The maximum is read again, since the search has changed the height of the content.
        bar->setValue(bar->maximum());
        QVERIFY(showsRowsInView(projects, current));
        QVERIFY(panel->madeTiles() <= fit);
        panel->searchField()->clear();
        QVERIFY(showsRowsInView(projects, current));
    }

    // A rename in progress, a row with the focus and a row with its menu open keep their
    // project while the list scrolls far away and back, and Tab goes on from the focused
    // row to the next project.
    void busyRowsKeepTheirProject()
    {
        const QList<ProjectItem> projects = numbered(10000);
        show(projects);
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        // Row 0 is the pinned header, so row 3 is the third pinned project, "Project 100", with id
        // 1000100.
        SidebarProjectTile *renamed = startRename(idAt(3));
        QVERIFY(renamed);
        QTRY_VERIFY(fieldReady(renamed));
        QTest::keyClicks(renamed->editField(), "Half typed");
        bar->setValue(bar->maximum());
        // The row being renamed lies outside the viewport now; it must neither appear among the
        // last rows nor be reused for one of them.
        QVERIFY(showsRowsInView(projects, std::nullopt));
        QCOMPARE(panel->tileFor(idAt(3)), renamed);
        QVERIFY(renamed->isEditing() && renamed->editField()->hasFocus());
        bar->setValue(0);
        QCOMPARE(panel->tileFor(idAt(3)), renamed);
        QCOMPARE(renamed->editField()->text(), QString("Half typed"));
        // Reported under the id the rename started with, after the trip to the end and back.
        QTest::keyClick(renamed->editField(), Qt::Key_Return);
        QCOMPARE(renames, (QList<QPair<QString, QString>>{{idAt(3), "Half typed"}}));

        // Rows 1 and 5 are "Project 0" and "Project 200". Both ids are taken now, so the later
        // checks do not depend on the scroll position.
        const QString menuId = idAt(1);
        const QString focusedId = idAt(5);
        SidebarProjectTile *menuRow = panel->tileFor(menuId);
        SidebarMenu *menu = menuRow->openMenu();
        QVERIFY(menu);
        SidebarProjectTile *focused = panel->tileFor(focusedId);
        focused->setFocus(Qt::TabFocusReason);
        // Two jumps, so row widgets are handed out twice while these two rows are held back from
        // reuse.
        bar->setValue(bar->maximum() / 2);
        bar->setValue(bar->maximum());
        QVERIFY(showsRowsInView(projects, std::nullopt));
        QCOMPARE(panel->tileFor(menuId), menuRow);
        QCOMPARE(panel->tileFor(focusedId), focused);
        QVERIFY(focused->hasFocus());
        // The menu was opened before the scrolling and still has to act for its own project.
        QTest::mouseClick(menu->entry("pin"), Qt::LeftButton);
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins.first().id, menuId);
        // The first Tab goes to the row's button, the second to the next project, whose row is
        // back at the top and has to be made and scrolled into view.
        QTest::keyClick(focused, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        SidebarProjectTile *next = panel->tileFor(idAt(6));
        QVERIFY(next && next->hasFocus());
        QVERIFY(inView(next));
        QVERIFY(showsRowsInView(projects, std::nullopt));
    }

    // Tab from the search reaches a row the user sees, wherever the list was scrolled,
    // and walks on from there, row and button after row and button; Shift+Tab walks back
    // up the rows (the buttons of the rows left show only with their row's focus).
    void tabFromTheSearchLandsInView()
    {
        const QList<ProjectItem> projects = numbered(10000);
        show(projects);
        QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        panel->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel->searchField(), Qt::Key_Tab);
        // A key, then the loop's turn before the next one (a row's button hides on its
        // next turn after the focus left it), as between a user's key presses.
        auto press = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCoreApplication::processEvents();
        };
        // The cast gives null when the focus is on anything but a row, such as the scroll area,
        // and the check below then fails.
        auto *tile = qobject_cast<SidebarProjectTile *>(QApplication::focusWidget());
        QVERIFY(tile);
        QVERIFY(inView(tile));
        // With 200 pinned projects the recent header is row 201 and the projects after it run to
        // row 10001. Halfway down, the next forty entries are all projects, so at + i never meets
        // a header.
        const int at = int(panel->shownRows().indexOf(tile->title()));
        for (int i = 1; i <= 40; ++i) {
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), tile->menuButton());
            press(Qt::Key_Tab);
            tile = qobject_cast<SidebarProjectTile *>(QApplication::focusWidget());
            QVERIFY(tile && inView(tile));
            QCOMPARE(tile->title(), panel->shownRows().at(at + i));
        }
        // One key per row on the way up, against two on the way down: the button of the row above
        // is hidden, so Shift+Tab goes from row to row. Forty presses lead back to the starting
        // row.
        for (int i = 39; i >= 0; --i) {
            press(Qt::Key_Backtab);
            tile = qobject_cast<SidebarProjectTile *>(QApplication::focusWidget());
            QVERIFY(tile && inView(tile));
            QCOMPARE(tile->title(), panel->shownRows().at(at + i));
        }
        QVERIFY(showsRowsInView(projects, std::nullopt));
    }

    // The workspace's rebuilds while the list is scrolled: the current project stays in
    // view, marked, in the same row; a project deleted or pinned elsewhere moves the rows
    // around it without leaving a stale row behind, also when its row had the focus.
    void rebuildsWhileScrolled()
    {
        QList<ProjectItem> projects = numbered(10000);
        // Index 5001 is not a multiple of 50, so the current project sits among the recent ones,
        // far below the pinned group.
        const QString current = projects[5001].id;
        show(projects, current);
        QVERIFY(scrollToRowOf(current));
        SidebarProjectTile *row = panel->tileFor(current);
        QVERIFY(row && inView(row) && row->isSelected());

        // The prepend adds a row above the view and shifts the list by one: the current project is
        // now at index 5002. The panel has to move its scroll position along for the row to stay
        // in view.
        projects[4999].title = "Renamed elsewhere";
        projects.prepend(project("9000000", "New Creation 1", false));
        panel->setProjects(projects, current);
        QCOMPARE(panel->tileFor(current), row);
        QVERIFY(inView(row) && row->isSelected());
        QVERIFY(showsRowsInView(projects, current));

        // The focused row's project is deleted: the focus stays on a row shown.
        const QString gone = projects[5004].id;
        // Index 5004 now holds "Project 5003", two rows below the current one and so near enough
        // to be in view.
        SidebarProjectTile *focused = panel->tileFor(gone);
        QVERIFY(focused && inView(focused));
        focused->setFocus(Qt::TabFocusReason);
        projects.removeAt(5004);
        panel->setProjects(projects, current);
        QVERIFY(!panel->tileFor(gone));
        QVERIFY(showsRowsInView(projects, current));
        // If the focus were lost with the deleted row, or moved out of the list, the cast would
        // give null.
        auto *focus = qobject_cast<SidebarProjectTile *>(QApplication::focusWidget());
        QVERIFY(focus && focus->isVisible());

        // Pinned: it leaves the rows in view for the pinned ones at the top.
        const QString pinned = projects[5003].id;
        // After the removal, index 5003 is "Project 5002", the row right below the current one.
        projects[5003].isPinned = true;
        panel->setProjects(projects, current);
        QVERIFY(showsRowsInView(projects, current));
        QVERIFY(!panel->tileFor(pinned) || !inView(panel->tileFor(pinned)));
        // It now follows the 101 pinned projects 0 to 5000 in list order, which makes it row 102;
        // the search from the top therefore ends long before the recent group.
        QVERIFY(scrollToRowOf(pinned));
        QVERIFY(panel->tileFor(pinned)->showsStar());
        QVERIFY(showsRowsInView(projects, current));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHistoryPanel)
#include "tst_history_panel.moc"
