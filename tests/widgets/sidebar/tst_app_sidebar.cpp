/*
 * Exercises a side panel through real clicks, keys and events, and checks the callbacks it reports
 * and the widgets it shows. Helpers build a panel inside a window with callbacks that append text
 * to a shared log, so a test acts on the panel and then compares that log with the expected order.
 * Fresh services are installed before each test row and taken down afterwards, with the window
 * going first. Pages that the panel makes in small turns of the event loop are followed by
 * stepping the loop until the panel says it is no longer readying one. Most inputs come from data
 * tables, and the process-wide theme starts dark and is put back by the tests that change it.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QScopeGuard>
#include <QVariantAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QAccessible>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <algorithm>
#include <memory>
#include <optional>

#include "fixtures/engine_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "fixtures/session_fixture.h"
#include "services/studio_services.h"
#include "services/downloads/model_download_service.h"
#include "services/workspace/model_presence.h"
#include "models/image_template_catalog.h"
#include "models/model_catalog.h"
#include "models/model_download_progress.h"
#include "support/turn_by_turn.h"
#include "loop/turn_slicer.h"
#include "theme/taverin_theme.h"
#include "widgets/account/avatar_circle.h"
#include "widgets/account/settings_dialog.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/idle_work.h"
#include "widgets/common/ready_then_show.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/sidebar_account.h"
#include "widgets/sidebar/sidebar_account_card.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/sidebar/sidebar_project_tile.h"
#include "widgets/sidebar/sidebar_rail.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "support/shown_text.h"
#include "widgets/sidebar/video_mode_panel.h"
#include "widgets/sidebar/voice_mode_panel.h"

// Lets SidebarTab travel inside a QVariant, which the data tables need for addColumn and QFETCH.
// It has to stand outside the anonymous namespace, at global scope, and before the first use of
// the type in a table.
Q_DECLARE_METATYPE(SidebarTab)

namespace {

ProjectItem project(const QString &id, const QString &title, bool pinned = false)
{
    ProjectItem p;
    p.id = id;
    p.title = title;
    p.isPinned = pinned;
    return p;
}

// The pinned project stands in the middle on purpose: the rail keeps the list order 11, 12, 13,
// while the history groups the pinned one first, so the two orders can be told apart. Each title
// holds an "e", which lets the search test type that letter without filtering any row away.
QList<ProjectItem> threeProjects()
{
    return {project("11", "Neon Alley"), project("12", "Pinned Poster", true), project("13", "Quiet Lake")};
}

// The same name is used in the call log, in the row names and in the tiles' object names, so a
// renamed tab entry changes the expected strings of several tests at once.
QString tabName(SidebarTab tab)
{
    return sidebarTabEntry(tab).name;
}

// An absent display name and an empty one are different cases here: nullopt falls back to the user
// name for the initials too, while an empty string does not. The default of 42 credits is what the
// tests expect as "42 cr" on the card and "42 Credits" in the rail's tooltip.
CloudUserProfile profile(const std::optional<QString> &displayName, const QString &username = "nightowl",
                         qint64 credits = 42)
{
    CloudUserProfile p;
    p.id = "u1";
    p.username = username;
    p.email = "owl@example.com";
    p.displayName = displayName;
    p.credits = credits;
    return p;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so the
// members below are rebuilt per row and no row sees the log or the session of another. Only the
// theme and the TurnSlicer's rules live outside them.
class TestAppSidebar : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SessionFixture> session;
    std::unique_ptr<ModelDownloadService> downloads;
    // Optional so that a test can swap the installed set: emplace() ends the earlier one before
    // the next is built, and reset() takes it away while the services it points to are still
    // alive.
    std::optional<ScopedStudioServices> installed;
    // Owns the panel as its child, so resetting the window is how the tests destroy a panel. A
    // pointer returned by make() is good only until then.
    std::unique_ptr<QWidget> window;
    // One string per callback in the order they ran, such as "onTabChanged:video". Comparing the
    // whole list checks the order and also that nothing else was called.
    QStringList calls;

    // A side panel in a window, every callback writing its name (and argument) to calls;
    // `beforeShow` sees it before the window shows.
    AppSidebar *make(bool collapsed, SidebarTab tab = SidebarTab::history,
                     const QList<ProjectItem> &projects = threeProjects(),
                     const std::optional<QString> &current = QString("11"),
                     const std::function<void(AppSidebar *)> &beforeShow = {})
    {
        // Assigning a new window destroys the one before it together with its panel, so a second
        // make() in one test leaves the first panel's pointer dangling.
        window = std::make_unique<QWidget>();
        window->resize(900, 720);
        AppSidebar::Callbacks callbacks;
        callbacks.onCreateNewProject = [this] { calls << "onCreateNewProject"; };
        callbacks.onCreateNewVoiceProject = [this] { calls << "onCreateNewVoiceProject"; };
        callbacks.onCreateNewVideoProject = [this] { calls << "onCreateNewVideoProject"; };
        callbacks.onCreateNewImageProject = [this] { calls << "onCreateNewImageProject"; };
        callbacks.onCreateNewEnhanceProject = [this] { calls << "onCreateNewEnhanceProject"; };
        callbacks.onTabChanged = [this](SidebarTab t) { calls << "onTabChanged:" + tabName(t); };
        callbacks.onProjectSelected = [this](QString id) { calls << "onProjectSelected:" + id; };
        callbacks.onRenameProject = [this](QString id, QString title) {
            calls << "onRenameProject:" + id + ":" + title;
        };
        callbacks.onTogglePin = [this](ProjectItem p) { calls << "onTogglePin:" + p.id; };
        callbacks.onDeleteProject = [this](ProjectItem p) { calls << "onDeleteProject:" + p.id; };
        callbacks.onExpand = [this] { calls << "onExpand"; };
        callbacks.onVideoTemplateSelected = [this](VideoTemplate) { calls << "onVideoTemplateSelected"; };
        callbacks.onVideoModelSelected = [this](QString m) { calls << "onVideoModelSelected:" + m; };
        callbacks.onImageTemplateSelected = [this](ImageTemplate) { calls << "onImageTemplateSelected"; };
        callbacks.onImageModelSelected = [this](QString m) { calls << "onImageModelSelected:" + m; };
        callbacks.onEnhancerModelSelected = [this](QString m) { calls << "onEnhancerModelSelected:" + m; };
        callbacks.onOpenCloud = [this] { calls << "onOpenCloud"; };
        auto *sidebar = new AppSidebar({collapsed, projects, current, tab}, std::move(callbacks), window.get());
        // A fixed height keeps the visible part of the lists the same from run to run, whatever
        // the platform does with the window's size.
        sidebar->setFixedHeight(700);
        // Runs while nothing has been painted yet. Settings that the first paint puts to use, such
        // as the delay of the work ahead, have to be in place at this point; after show() they
        // could come too late.
        if (beforeShow)
            beforeShow(sidebar);
        window->show();
        // A widget only reports hasFocus() in the active window, so the keyboard tests depend on
        // this.
        QApplication::setActiveWindow(window.get());
        // A warning and not QVERIFY, because that macro returns without a value on failure and
        // this function has to return a pointer. A test that cannot go on without an exposed
        // window checks for it again itself.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return sidebar;
    }

    // A side panel whose work ahead starts at its first paint and never waits for input.
    AppSidebar *makeWorkingAhead(bool collapsed, SidebarTab tab = SidebarTab::history,
                                 const QList<ProjectItem> &projects = threeProjects())
    {
        return make(collapsed, tab, projects, QString("11"), [](AppSidebar *sidebar) {
            // The lambda returns nothing, so QVERIFY can be used here. On failure it leaves only
            // the lambda: the test is marked as failed, yet make() still shows the window and
            // returns the panel.
            QVERIFY(!sidebar->workAhead()->isStarted());
            sidebar->workAhead()->startDelayMs = 0;
            // The rule belongs to the one shared slicer and not to this panel. At 0 the clicks and
            // keys that a test sends do not hold the work back.
            TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        });
    }

    static QList<ModePage *> pagesOf(AppSidebar *sidebar)
    {
        // A page not made yet is a null entry, which is how tests see that nothing was made. The
        // list is a snapshot, so it has to be asked for again after more turns have run.
        return {sidebar->voicePanel(), sidebar->videoPanel(), sidebar->imagePanel(), sidebar->enhancerPanel()};
    }

    // Installs the session and the test's download service, with the rest of `services`.
    void useServices(AuthService *auth, StudioServices services = {})
    {
        // The struct arrives by value and only these two fields are overwritten, so a caller can
        // pass others, such as a presence, and keep them. The downloads member has to be created
        // before this call, since its pointer is read here.
        services.auth = auth;
        services.downloads = downloads.get();
        installed.emplace(services);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SidebarTab>();
        // The dark theme is the state the other tests start from. Tests that apply the light one
        // put the dark one back before they end.
        TaverinTheme::apply(TaverinTheme::dark());
    }
    void init()
    {
        calls.clear();
        session = std::make_unique<SessionFixture>();
        downloads = std::make_unique<ModelDownloadService>();
        // Last on purpose: it reads the raw pointers of the session and the download service made
        // just above. Called earlier it would install null or the pointers of the row before.
        useServices(session->auth.get());
    }
    void cleanup()
    {
        // The widgets go first, while the services they use are still installed and alive; then
        // the installation ends, and only then are the services themselves destroyed. Resetting an
        // empty member does nothing, so a test may call cleanup() in its middle and the framework
        // may call it again afterwards.
        window.reset();
        installed.reset();
        downloads.reset();
        session.reset();
    }

    void railCallbackOrder_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<SidebarTab>("tabAfter");
        // The order differs by kind. The new button expands first and then creates, while projects
        // and tabs report the choice first and expand after it. The workspace sees the calls in
        // just this order, so swapping two of them counts as a change of behaviour.
        QTest::newRow("new button") << "new" << QStringList{"onExpand", "onCreateNewProject"} << SidebarTab::history;
        QTest::newRow("project") << "project:13" << QStringList{"onProjectSelected:13", "onExpand"}
                                 << SidebarTab::history;
        QTest::newRow("pinned project") << "project:12" << QStringList{"onProjectSelected:12", "onExpand"}
                                        << SidebarTab::history;
        QTest::newRow("video tab") << "tab:video" << QStringList{"onTabChanged:video", "onExpand"} << SidebarTab::video;
        QTest::newRow("library tab") << "tab:library" << QStringList{"onTabChanged:library", "onExpand"}
                                     << SidebarTab::library;
        // The cloud tab opens the cloud in place of expanding the rail, so onExpand must be
        // missing here and not merely come later.
        QTest::newRow("cloud tab: no expand")
            << "tab:cloud" << QStringList{"onTabChanged:cloud", "onOpenCloud"} << SidebarTab::cloud;
        QTest::newRow("selected tab again")
            << "tab:history" << QStringList{"onTabChanged:history", "onExpand"} << SidebarTab::history;
        QTest::newRow("avatar") << "avatar" << QStringList{"onExpand"} << SidebarTab::history;
    }
    void railCallbackOrder()
    {
        QFETCH(QString, press);
        QFETCH(QStringList, expected);
        QFETCH(SidebarTab, tabAfter);
        AppSidebar *sidebar = make(true);
        SidebarRail *rail = sidebar->rail();
        QVERIFY(rail && rail->isVisible());
        QCOMPARE(sidebar->width(), AppSidebar::railWidth);
        // The press column is a small key: "project:13" loses its first 8 characters to give the
        // id "13", and "tab:video" is matched against the tab entries by name. A key that matches
        // nothing leaves the pointer null and fails at the check below.
        QToolButton *button = nullptr;
        if (press == "new")
            button = rail->newButton();
        else if (press == "avatar")
            button = rail->avatarButton();
        else if (press.startsWith("project:"))
            button = rail->projectButton(press.mid(8));
        else
            for (const SidebarTabEntry &e : sidebarTabs())
                if ("tab:" + e.name == press)
                    button = rail->tabButton(e.tab);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, expected);
        QCOMPARE(sidebar->selectedTab(), tabAfter);
        // The callbacks only write to the log and nobody feeds new inputs back, so the mark on the
        // rail button has to come from the panel's own reaction to the click.
        QCOMPARE(rail->tabButton(tabAfter)->property("selected").toBool(), true);
    }

    void railListsEveryProjectInOrder()
    {
        AppSidebar *sidebar = make(true);
        QCOMPARE(sidebar->rail()->projectIds(), QStringList({"11", "12", "13"}));
        QCOMPARE(sidebar->rail()->projectButton("12")->toolTip(), QString("Pinned Poster"));
        QCOMPARE(sidebar->rail()->tabButton(SidebarTab::cloud)->toolTip(), QString("Rent GPU (Halvex Cloud GPU)"));
        QCOMPARE(sidebar->rail()->newButton()->toolTip(), QString("New Chat / Project"));
        // Project 13 moves from third place to first in the next inputs. Its button must be the
        // same object afterwards, which shows that a rebuild reuses the button of a project that
        // stays and does not make the rail anew.
        QToolButton *kept = sidebar->rail()->projectButton("13");
        sidebar->setInputs(
            {true, {project("13", "Quiet Lake"), project("14", "Fresh")}, QString("14"), SidebarTab::history});
        QCOMPARE(sidebar->rail()->projectIds(), QStringList({"13", "14"}));
        QCOMPARE(sidebar->rail()->projectButton("13"), kept);
        QVERIFY(sidebar->rail()->projectButton("14")->property("selected").toBool());
        // No projects and no current one is a valid input and has to empty the column.
        sidebar->setInputs({true, {}, std::nullopt, SidebarTab::history});
        QVERIFY(sidebar->rail()->projectIds().isEmpty());
    }

    // The rail's column at any size: the buttons in view show their projects in list
    // order, one below the other, the current one marked; they are a few, reused as the
    // column scrolls (as many at 10,000 projects as at 30); a focused one keeps its
    // project while the column scrolls away, and Tab goes on from it to the next project.
    void railColumnAtAnySize_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("thirty") << 30;
        QTest::newRow("ten thousand") << 10000;
    }
    void railColumnAtAnySize()
    {
        QFETCH(int, count);
        QList<ProjectItem> projects;
        // Ids and titles are both derived from the index, so a button can be traced back to its
        // project: "Project 15" loses its first 8 characters, leaving 15, which gives the id
        // "100015".
        for (int i = 0; i < count; ++i)
            projects << project(QString::number(100000 + i), QString("Project %1").arg(i));
        // The middle project is current, index 15 of 30 for example, so its mark is out of view at
        // some scroll positions and in view at others. With no projects there is no current one.
        const std::optional<QString> current = count ? std::optional<QString>(projects[count / 2].id) : std::nullopt;
        AppSidebar *sidebar = make(true, SidebarTab::history, projects, current);
        SidebarRail *rail = sidebar->rail();
        auto *scroll = rail->findChild<QScrollArea *>("sidebarRailProjects");
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // An upper limit for the buttons that may exist, taken from the viewport alone and not
        // from the number of projects: two viewport heights divided by 40, plus 4. A viewport 400
        // high allows 400 * 2 / 40 + 4 = 24 buttons, at 30 projects and at 10,000 alike.
        const int fit = scroll->viewport()->height() * 2 / 40 + 4;
        // Checks the column as a user would see it at the present scroll position. It collects the
        // buttons that touch the viewport, finds the project of the topmost one, and then expects
        // the following buttons to match the following projects in title, lookup by id, current
        // mark and position. It can be called after any scroll.
        auto showsInView = [&] {
            QList<QToolButton *> seen;
            for (QToolButton *b : scroll->widget()->findChildren<QToolButton *>())
                if (b->isVisible()
                    && QRect(b->mapTo(scroll->viewport(), QPoint()), b->size()).intersects(scroll->viewport()->rect()))
                    seen << b;
            // Buttons are reused while scrolling, so the order of the child widgets says nothing
            // about the order on screen; the vertical position does.
            std::sort(seen.begin(), seen.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
            // Seeing no button is right only for an empty list. Otherwise a blank column would
            // pass unnoticed.
            if (seen.isEmpty())
                return count == 0;
            const int first = int(
                rail->projectIds().indexOf(QString::number(100000 + seen[0]->accessibleName().mid(8).toInt())));
            for (int i = 0; i < seen.size(); ++i) {
                // value() gives a default project past the end of the list, whose empty title then
                // fails the comparison, so a button too many is caught without reading out of
                // range.
                const ProjectItem &p = projects.value(first + i);
                if (seen[i]->accessibleName() != p.title || rail->projectButton(p.id) != seen[i]
                    || seen[i]->property("selected").toBool() != (current && *current == p.id)
                    || (i > 0 && seen[i]->y() < seen[i - 1]->y() + seen[i]->height()))
                    return false;
            }
            return true;
        };
        QVERIFY(showsInView());
        // Jumps to the middle, to the end, back up to a third and then to the top, so that buttons
        // are reused in both directions. When everything fits, the maximum is 0 and each jump
        // stays at the top.
        for (int value : {bar->maximum() / 2, bar->maximum(), bar->maximum() / 3, 0}) {
            bar->setValue(value);
            QVERIFY2(showsInView(), qPrintable(QString::number(value)));
            // Hidden buttons count as well, since they too would pile up if scrolling made new
            // ones and never reused the old.
            const int made = int(scroll->widget()->findChildren<QToolButton *>().size());
            QVERIFY2(made <= fit, qPrintable(QString::number(made)));
        }
        QCOMPARE(rail->projectIds().size(), qsizetype(count));
        // The focus part needs a second and a third project, so it runs only for the two long
        // lists.
        if (count < 2)
            return;
        QToolButton *focused = rail->projectButton(projects[1].id);
        focused->setFocus(Qt::TabFocusReason);
        bar->setValue(bar->maximum());
        // The focused button is far out of view by now. Had it been reused for a project near the
        // end, the keyboard user's place would have moved to another project without a key
        // pressed.
        QCOMPARE(rail->projectButton(projects[1].id), focused);
        QVERIFY(showsInView());
        QTest::keyClick(focused, Qt::Key_Tab);
        // Asked for after the key press, since the button of the third project may not exist while
        // the column stands at its end; moving the focus has to make it and bring it into view.
        QToolButton *next = rail->projectButton(projects[2].id);
        QVERIFY(next && next->hasFocus());
        QVERIFY(showsInView());
        QVERIFY(QRect(next->mapTo(scroll->viewport(), QPoint()), next->size()).intersects(scroll->viewport()->rect()));
    }

    // Titles and names come from users: the rail's tooltips show them as written, never as markup.
    void railShowsUserTextAsWritten_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("markup") << "<b>BOLD</b><br><span style=\"font-size:40px;color:#00ff00\">HUGE GREEN</span>"
                                << "Ana <table border=1><tr><td>x</td></tr></table>";
        QTest::newRow("placeholders") << "Plan %1 & %2"
                                      << "Ana %1";
        QTest::newRow("plain") << "Quiet Lake"
                               << "nightowl";
    }
    void railShowsUserTextAsWritten()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        AppSidebar *sidebar = make(true, SidebarTab::history, {project("21", title)}, QString("21"));
        session->auth->updateCachedUser(profile(name));
        sidebar->setInputs({true, {project("21", title)}, QString("21"), SidebarTab::history});
        // Qt treats a tooltip that looks like markup as rich text, so the raw string may rightly
        // differ from the title; what counts is the text that appears, hence shownText. The
        // accessible name is compared as it stands, without that step.
        QCOMPARE(shownText(sidebar->rail()->projectButton("21")->toolTip()), title);
        QCOMPARE(sidebar->rail()->projectButton("21")->accessibleName(), title);
        QCOMPARE(shownText(sidebar->rail()->avatarButton()->toolTip()), name + QString(" \u2014 42 Credits"));
    }

    void topTabCallbackOrder_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<QStringList>("expected");
        // The same choices as in the rail, but without onExpand, because the full panel is open
        // already. Choosing the selected tab again still reports it.
        QTest::newRow("voice") << SidebarTab::voice << QStringList{"onTabChanged:voice"};
        QTest::newRow("enhancer") << SidebarTab::enhancer << QStringList{"onTabChanged:enhancer"};
        QTest::newRow("cloud") << SidebarTab::cloud << QStringList{"onTabChanged:cloud", "onOpenCloud"};
        QTest::newRow("history again") << SidebarTab::history << QStringList{"onTabChanged:history"};
    }
    void topTabCallbackOrder()
    {
        QFETCH(SidebarTab, tab);
        QFETCH(QStringList, expected);
        AppSidebar *sidebar = make(false);
        QCOMPARE(sidebar->width(), AppSidebar::panelWidth);
        SidebarTabTile *tile = sidebar->tabTile(tab);
        QCOMPARE(tile->objectName(), "sidebar_tab_" + tabName(tab));
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(calls, expected);
        QVERIFY(tile->isSelected() && tile->isChecked());
        // Keyboard: Enter presses the focused tile too.
        calls.clear();
        tile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tile, Qt::Key_Return);
        QCOMPARE(calls, expected);
        // A plain checkable button would switch off at the second press. The tile must stay
        // checked, since one tab is selected at all times.
        QVERIFY(tile->isChecked());
    }

    void tabLabelsAndContent()
    {
        AppSidebar *sidebar = make(false);
        QStringList labels;
        for (const SidebarTabEntry &e : sidebarTabs())
            labels << sidebar->tabTile(e.tab)->text();
        QCOMPARE(labels, QStringList({"History", "Voice", "Video", "Image", "Enhance", "Rent GPU", "Library"}));
        QCOMPARE(sidebar->currentContent(), sidebar->historyPanel());
        QVERIFY(!sidebar->imagePanel());
        // A page visited before it is made: the tab shows selected at once, the page is
        // made in turns of its own while the history still shows, and shows whole.
        QTest::mouseClick(sidebar->tabTile(SidebarTab::image), Qt::LeftButton);
        QVERIFY(sidebar->tabTile(SidebarTab::image)->isSelected());
        QVERIFY(!sidebar->tabTile(SidebarTab::history)->isSelected());
        QCOMPARE(sidebar->currentContent(), sidebar->historyPanel());
        QVERIFY(sidebar->readiesPage());
        // Counts how often the loop looked before the page was ready. More than two looks show
        // that the page was made over several turns and did not block the loop in one long step.
        int turns = 0;
        QVERIFY(TurnByTurn::until([&] {
            ++turns;
            // Never shown in part.
            if (sidebar->currentContent() == sidebar->imagePanel() && !sidebar->imagePanel()->isBuilt())
                return true;
            return !sidebar->readiesPage();
        }));
        QVERIFY(turns > 2);
        ImageModePanel *image = sidebar->imagePanel();
        QVERIFY(image && image->isBuilt() && image->isVisible());
        QCOMPARE(sidebar->currentContent(), image);
        // The library has no page of its own here and shows the history panel, so this click
        // leaves the image page without destroying it. Coming back must find the same object.
        QTest::mouseClick(sidebar->tabTile(SidebarTab::library), Qt::LeftButton);
        QCOMPARE(sidebar->currentContent(), sidebar->historyPanel());
        QTest::mouseClick(sidebar->tabTile(SidebarTab::image), Qt::LeftButton);
        // Made once and kept.
        QCOMPARE(sidebar->imagePanel(), image);
    }

    // A page the user waits for goes on from step to step (made, built, polished, laid
    // out, painted) while the turn's budget lasts: with room for all of it, it is ready in
    // the turn after the click, where it once took a turn for each step.
    void aPageWaitedForTakesWhatFitsInATurn()
    {
        AppSidebar *sidebar = make(false);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        TurnSlicer *slicer = TurnSlicer::instance();
        // A failing check returns from the function at once, so the shared slicer's rules are
        // restored by a guard and not by a last line. The whole set goes back to its defaults.
        const auto restore = qScopeGuard([slicer] { slicer->rules = TurnSlicer::Rules(); });
        slicer->rules.budgetMs = 60000;
        slicer->rules.busyBeforeMs = 60000; // no yield to the loop's own work either
        QTest::mouseClick(sidebar->tabTile(SidebarTab::voice), Qt::LeftButton);
        QVERIFY(sidebar->readiesPage());
        // Counts the looks that found the page unready. Exactly one means the page was still
        // pending when first asked and complete at the next look, so all the steps ran in a single
        // turn.
        int passes = 0;
        QVERIFY(TurnByTurn::until([&] {
            if (!sidebar->readiesPage())
                return true;
            ++passes;
            return false;
        }));
        QCOMPARE(passes, 1);
        QCOMPARE(sidebar->currentContent(), sidebar->voicePanel());
        QVERIFY(sidebar->voicePanel()->isBuilt() && sidebar->voicePanel()->isVisible());
    }

    // A change of the shown page cross-fades over 200 ms: a picture of what showed before
    // fades out over the new page as the new page fades in; clicks reach the new page at
    // once; turned again mid-way, the fade starts from what shows then; a tab whose page
    // is already shown, or a panel not shown, switches at once.
    void contentCrossFades()
    {
        AppSidebar *sidebar = make(false);
        AnimatedValue *fade = sidebar->contentFade();
        QWidget *cover = sidebar->contentFadeCover();
        QVERIFY(fade && cover);
        QCOMPARE(fade->duration(), AppSidebar::contentFadeMs);
        QVERIFY(!cover->isVisible());
        QTest::mouseClick(sidebar->tabTile(SidebarTab::image), Qt::LeftButton);
        // The fade starts once the page is ready (made in turns of its own).
        QVERIFY(!fade->isRunning());
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QWidget *image = sidebar->imagePanel();
        QCOMPARE(sidebar->currentContent(), image);
        QVERIFY(fade->isRunning());
        QVERIFY(cover->isVisible());
        QVERIFY(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        // A page without an effect is drawn at full strength, so a missing effect reads as 1. The
        // fade adds the effect when it starts and removes it when it ends, which the checks for a
        // null effect below rely on.
        auto opacityOf = [](QWidget *page) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
            return effect ? effect->opacity() : 1.0;
        };
        // The animation is set by hand from here on, so the values do not depend on how fast the
        // machine is. At time 0 the new page is fully transparent, and at half of the duration its
        // opacity is 0.5.
        fade->animation()->setCurrentTime(0);
        QCOMPARE(opacityOf(image), 0.0);
        fade->animation()->setCurrentTime(AppSidebar::contentFadeMs / 2);
        QVERIFY(qAbs(opacityOf(image) - 0.5) < 1e-6);
        QVERIFY(cover->isVisible());
        // Turned to another page mid-way: the fade starts again from what shows now.
        QTest::mouseClick(sidebar->tabTile(SidebarTab::video), Qt::LeftButton);
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QWidget *video = sidebar->videoPanel();
        QCOMPARE(sidebar->currentContent(), video);
        QVERIFY(!image->graphicsEffect());
        QVERIFY(fade->isRunning());
        // The earlier fade stood at one half. The new one has to begin at 0 again, and the page
        // that was left must be free of its effect, or it would come back half transparent later.
        QCOMPARE(fade->value(), 0.0);
        QCOMPARE(opacityOf(video), 0.0);
        fade->animation()->setCurrentTime(AppSidebar::contentFadeMs);
        QVERIFY(!fade->isRunning());
        QVERIFY(!cover->isVisible());
        QVERIFY(!video->graphicsEffect());
        // A change of style mid-way (a theme's restyle) ends the fade: the picture of the
        // page before shows the old look.
        QTest::mouseClick(sidebar->tabTile(SidebarTab::image), Qt::LeftButton);
        // The image page exists by now, so the fade starts within the click itself and there is no
        // wait for turns before this check.
        QVERIFY(fade->isRunning());
        QVERIFY(cover->isVisible());
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(sidebar, &styleChange);
        QVERIFY(!cover->isVisible());
        QVERIFY(!image->graphicsEffect());
        QCOMPARE(opacityOf(image), 1.0);
        // The library and the cloud tab show the history like the history tab: no fade
        // between them.
        QTest::mouseClick(sidebar->tabTile(SidebarTab::history), Qt::LeftButton);
        // The click just before started a fade from the image page to the history. It is run to
        // its end here, so a fade seen after the next click could only come from that click.
        fade->animation()->setCurrentTime(AppSidebar::contentFadeMs);
        QTest::mouseClick(sidebar->tabTile(SidebarTab::library), Qt::LeftButton);
        QVERIFY(!fade->isRunning());
        QVERIFY(!cover->isVisible());
        // Not shown, the panel switches at once.
        window->hide();
        // No turn of the loop runs between this call and the check below it: with nobody watching,
        // the page has to be made and put in place before setInputs returns.
        sidebar->setInputs({false, threeProjects(), QString("11"), SidebarTab::enhancer});
        QCOMPARE(sidebar->currentContent(), sidebar->enhancerPanel());
        QVERIFY(!fade->isRunning());
        QVERIFY(!sidebar->enhancerPanel()->graphicsEffect());
        // A panel destroyed mid-fade leaves nothing running.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(sidebar->tabTile(SidebarTab::voice), Qt::LeftButton);
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        // The guarded pointer turns null when the animation is destroyed, which proves that it
        // went with the panel and cannot tick on with a page that no longer exists.
        QPointer<QVariantAnimation> running(fade->animation());
        QVERIFY(running->state() == QAbstractAnimation::Running);
        window.reset();
        QVERIFY(running.isNull());
    }

    // Every page of the side panel fits the panel: nothing of it runs under the scroll bar
    // or past the panel's edge, in both themes, at the window's smallest and a tall height.
    void pagesFitThePanel_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("dark");
        // Five tabs, two heights and two themes give 20 rows, named like "voice 560 dark". The
        // cloud and library tabs are left out because they show the history page again.
        for (const SidebarTab tab :
             {SidebarTab::history, SidebarTab::voice, SidebarTab::video, SidebarTab::image, SidebarTab::enhancer}) {
            for (const int height : {560, 840}) {
                for (const bool dark : {true, false}) {
                    QTest::addRow("%s %d %s", qPrintable(tabName(tab)), height, dark ? "dark" : "light")
                        << tab << height << dark;
                }
            }
        }
    }
    void pagesFitThePanel()
    {
        QFETCH(SidebarTab, tab);
        QFETCH(int, height);
        QFETCH(bool, dark);
        // Applied before the panel is made, so the widgets are measured in the style they were
        // built with.
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        AppSidebar *sidebar = make(false, tab);
        sidebar->setFixedHeight(height);
        QTest::qWait(0); // deliberate: one turn of the loop
        QCoreApplication::processEvents();
        QWidget *page = sidebar->currentContent();
        QVERIFY(page && page->isVisible());
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("PanelScroll"));
        // The right limit in the panel's own coordinates. With a scroll area it is the edge of the
        // viewport, which leaves out the strip taken by the scroll bar; a page without one may use
        // its full width.
        const int right = scroll ? scroll->viewport()->mapTo(sidebar, QPoint(scroll->viewport()->width(), 0)).x()
                                 : page->mapTo(sidebar, QPoint(page->width(), 0)).x();
        QVERIFY(right <= sidebar->width());
        QStringList over;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Hidden and zero-width widgets cannot cover anything, the scroll bars lie beyond the
            // limit by nature, and the scroll area itself is wider than its viewport.
            if (!w->isVisible() || qobject_cast<QScrollBar *>(w) || (scroll && w == scroll) || w->width() <= 0)
                continue;
            if (scroll && !scroll->viewport()->isAncestorOf(w))
                continue;
            // A row that scrolls sideways by itself (the category chips) may be wider inside its own area.
            bool nested = false;
            // Climbs from the widget up to the page and looks for another scroll area whose
            // viewport holds it. The page's own scroll area does not count, or nothing inside it
            // would ever be checked.
            for (QWidget *up = w->parentWidget(); up && up != page; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QAbstractScrollArea *>(up);
                    area && area != scroll && area->viewport()->isAncestorOf(w))
                    nested = true;
            }
            if (nested)
                continue;
            // The widget's right edge in the panel's coordinates, comparable with the limit above.
            // A widget 200 wide that starts at 60 ends at 260, and with a limit of 250 it is
            // listed as "260 > 250".
            const int edge = w->mapTo(sidebar, QPoint(w->width(), 0)).x();
            if (edge > right)
                over << QStringLiteral("%1 %2 (%3 > %4)")
                            .arg(w->metaObject()->className(), w->objectName())
                            .arg(edge)
                            .arg(right);
        }
        // Comes before the final check on purpose: a failing QVERIFY2 returns at once and would
        // otherwise leave the light theme to the tests that follow.
        TaverinTheme::apply(TaverinTheme::dark());
        QVERIFY2(over.isEmpty(), qPrintable(over.join("; ")));
    }

    // As a page change starts, the content area looks exactly as it did just before: the
    // picture of what showed covers the new page, which then fades in beneath it.
    void pageChangeStartsFromWhatShowed_data()
    {
        QTest::addColumn<SidebarTab>("first");
        QTest::addColumn<SidebarTab>("second");
        QTest::newRow("history to image") << SidebarTab::history << SidebarTab::image;
        QTest::newRow("voice to history") << SidebarTab::voice << SidebarTab::history;
    }
    void pageChangeStartsFromWhatShowed()
    {
        QFETCH(SidebarTab, first);
        QFETCH(SidebarTab, second);
        AppSidebar *sidebar = make(false, first);
        // The parent of the page is the area that stays while pages change, so both pictures are
        // cut from the same rectangle.
        QWidget *content = sidebar->currentContent()->parentWidget();
        QCoreApplication::processEvents();
        window->repaint();
        const QRect area(content->mapTo(window.get(), QPoint(0, 0)), content->size());
        // Taken from the window and not from the page, so that the cover lying over the new page
        // is part of the later picture as well.
        const QImage before = window->grab(area).toImage();
        QTest::mouseClick(sidebar->tabTile(second), Qt::LeftButton);
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QVERIFY(sidebar->contentFade()->isRunning());
        QVERIFY(sidebar->currentContent() != nullptr);
        // Some time may have passed since the fade began, so it is set back to its first moment.
        // There the old picture is opaque and the new page transparent, and the two grabs must be
        // equal to the pixel.
        sidebar->contentFade()->animation()->setCurrentTime(0);
        QCOMPARE(window->grab(area).toImage(), before);
        sidebar->contentFade()->animation()->setCurrentTime(AppSidebar::contentFadeMs);
        // Without this the comparison above would also pass if the page had never changed at all.
        QVERIFY(window->grab(area).toImage() != before);
    }

    void workspaceTabWins()
    {
        AppSidebar *sidebar = make(false, SidebarTab::voice);
        QCOMPARE(sidebar->selectedTab(), SidebarTab::voice);
        QVERIFY(sidebar->tabTile(SidebarTab::voice)->isSelected());
        QCOMPARE(sidebar->currentContent(), sidebar->voicePanel());
        // The panel switches at once on a tap...
        QTest::mouseClick(sidebar->tabTile(SidebarTab::video), Qt::LeftButton);
        QCOMPARE(sidebar->selectedTab(), SidebarTab::video);
        QVERIFY(sidebar->readiesPage());
        // ...and the workspace's tab overrides it on the next rebuild, the video page
        // still in the making.
        sidebar->setInputs({false, threeProjects(), QString("11"), SidebarTab::enhancer});
        QCOMPARE(sidebar->selectedTab(), SidebarTab::enhancer);
        QVERIFY(sidebar->tabTile(SidebarTab::enhancer)->isSelected());
        QVERIFY(!sidebar->tabTile(SidebarTab::video)->isSelected());
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QCOMPARE(sidebar->currentContent(), sidebar->enhancerPanel());
        // Collapsing keeps the workspace's tab in the rail.
        sidebar->setInputs({true, threeProjects(), QString("11"), SidebarTab::image});
        QVERIFY(sidebar->rail()->isVisible());
        QVERIFY(sidebar->rail()->tabButton(SidebarTab::image)->property("selected").toBool());
        // Only the user's click on the video tab is logged. The tabs that came in through
        // setInputs are not reported back, which keeps the workspace from being told of its own
        // choice.
        QVERIFY(calls.size() == 1);
    }

    // A panel made in parts shows its frame alone until its form is made, hidden, and
    // shows it whole with the inputs of the moment: those given meanwhile (projects, a
    // tab, the other form) are not lost, and a panel made whole shows the same.
    void madeInPartsEndsWithTheInputsOfTheMoment_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<SidebarTab>("tab");
        QTest::newRow("as it was made") << false << SidebarTab::history;
        QTest::newRow("a page chosen meanwhile") << false << SidebarTab::image;
        QTest::newRow("collapsed meanwhile") << true << SidebarTab::history;
    }
    void madeInPartsEndsWithTheInputsOfTheMoment()
    {
        QFETCH(bool, collapsed);
        QFETCH(SidebarTab, tab);
        window = std::make_unique<QWidget>();
        window->resize(900, 720);
        // Starts expanded, with no projects and empty callbacks. What the panel shows at the end
        // can therefore only come from the setInputs call made before its form exists.
        auto *sidebar = new AppSidebar({false, {}, std::nullopt, SidebarTab::history}, {}, window.get(),
                                       AppSidebar::Build::inParts);
        sidebar->setFixedHeight(700);
        QSignalSpy formMade(sidebar, &AppSidebar::formMade);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!sidebar->isMade());
        QVERIFY(!sidebar->historyPanel() && !sidebar->rail() && !sidebar->tabTile(SidebarTab::history));
        sidebar->setInputs({collapsed, threeProjects(), QString("12"), tab});
        QVERIFY(!sidebar->historyPanel() && !sidebar->rail());
        // A deadline of 0 has already run out, so a call does as little as it can and returns. The
        // result is true only when nothing is left, and this first call must therefore return
        // false, though it has already made the form and sent formMade.
        QVERIFY(!sidebar->makeMore(QDeadlineTimer(0)));
        QCOMPARE(formMade.count(), 1);
        // Made, hidden, while it is readied.
        QVERIFY(sidebar->historyPanel() && !sidebar->historyPanel()->isVisible());
        // Starts at 1 for the call made above. The limit of 100 keeps a panel that never finishes
        // from hanging the test; isMade() then reports the failure.
        int turns = 1;
        while (!sidebar->makeMore(QDeadlineTimer(0)) && turns < 100)
            ++turns;
        QVERIFY(sidebar->isMade());
        QVERIFY(turns > 1);
        QCOMPARE(formMade.count(), 1);
        if (collapsed) {
            QVERIFY(sidebar->rail()->isVisible());
            QCOMPARE(sidebar->rail()->projectIds(), QStringList({"11", "12", "13"}));
            QVERIFY(sidebar->rail()->projectButton("12")->property("selected").toBool());
            return;
        }
        QVERIFY(sidebar->historyPanel()->shownRows().contains(QStringLiteral("Quiet Lake")));
        // A page chosen meanwhile is readied in turns of its own, not in the form's.
        QCOMPARE(sidebar->readiesPage(), tab != SidebarTab::history);
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QCOMPARE(sidebar->selectedTab(), tab);
        QVERIFY(sidebar->tabTile(tab)->isSelected());
        QVERIFY(!sidebar->tabTile(tab == SidebarTab::history ? SidebarTab::image : SidebarTab::history)->isSelected());
        QVERIFY(sidebar->currentContent()->isVisible());
        QCOMPARE(sidebar->currentContent(),
                 tab == SidebarTab::image ? static_cast<QWidget *>(sidebar->imagePanel()) : sidebar->historyPanel());
        // Nothing more to make.
        QVERIFY(sidebar->makeMore(QDeadlineTimer(0)));
        QCOMPARE(formMade.count(), 1);
    }

    // The keyboard focus on the form that goes moves into the one that shows: expanding
    // from a focused rail button, or collapsing from the focused search field.
    void switchingFormsMovesTheFocus_data()
    {
        QTest::addColumn<bool>("collapsedFirst");
        QTest::newRow("expand") << true;
        QTest::newRow("collapse") << false;
    }
    void switchingFormsMovesTheFocus()
    {
        QFETCH(bool, collapsedFirst);
        AppSidebar *sidebar = make(collapsedFirst);
        // The other form exists already, as after a first switch.
        sidebar->setInputs({!collapsedFirst, threeProjects(), QString("11"), SidebarTab::history});
        sidebar->setInputs({collapsedFirst, threeProjects(), QString("11"), SidebarTab::history});
        // The search field exists only in the full form and the tab buttons only in the rail, so
        // the focus surely starts inside the form that is about to hide.
        QWidget *focused = collapsedFirst ? static_cast<QWidget *>(sidebar->rail()->tabButton(SidebarTab::video))
                                          : sidebar->historyPanel()->searchField();
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        sidebar->setInputs({!collapsedFirst, threeProjects(), QString("11"), SidebarTab::history});
        QWidget *shown = collapsedFirst ? static_cast<QWidget *>(sidebar->historyPanel()) : sidebar->rail();
        QWidget *gone = collapsedFirst ? static_cast<QWidget *>(sidebar->rail()) : sidebar->historyPanel();
        QTRY_VERIFY(shown->isVisible());
        QVERIFY(!gone->isVisible());
        // Read anew after the switch. When a focused widget is hidden, Qt passes the focus along
        // by itself and it may land anywhere; the checks demand a visible widget inside the panel
        // that is not part of the hidden form.
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        QVERIFY2(now->isVisible() && sidebar->isAncestorOf(now), now->metaObject()->className());
        QVERIFY(!gone->isAncestorOf(now));
    }

    void rebuildKeepsSearchAndRename()
    {
        AppSidebar *sidebar = make(false);
        HistoryPanel *history = sidebar->historyPanel();
        QTest::keyClicks(history->searchField(), "e");
        SidebarProjectTile *tile = history->tileFor("13");
        tile->_startEditing();
        QTRY_VERIFY(tile->editField()->hasFocus());
        // The field has to end up holding only "Calm" although the old title was "Quiet Lake", so
        // it must open in a state where typing replaces that title.
        QTest::keyClicks(tile->editField(), "Calm");
        QList<ProjectItem> next = threeProjects();
        next.append(project("14", "Extra"));
        // The inputs change under the open editor: one more project, and another current one. The
        // same tile, the text typed so far and the focus all have to survive, because the user is
        // in the middle of typing.
        sidebar->setInputs({false, next, QString("14"), SidebarTab::history});
        QCOMPARE(sidebar->historyPanel(), history);
        QCOMPARE(history->searchField()->text(), QString("e"));
        QCOMPARE(history->tileFor("13"), tile);
        QVERIFY(tile->isEditing() && tile->editField()->hasFocus());
        QCOMPARE(tile->editField()->text(), QString("Calm"));
        QTest::keyClick(tile->editField(), Qt::Key_Return);
        // The rename is the only entry in the log, so neither the search, the opening of the
        // editor nor the rebuild reported anything. It carries the id and the new title.
        QCOMPARE(calls, QStringList{"onRenameProject:13:Calm"});
    }

    void historyCallbacksReachTheWorkspace()
    {
        AppSidebar *sidebar = make(false);
        HistoryPanel *history = sidebar->historyPanel();
        QTest::mouseClick(history->newButton(), Qt::LeftButton);
        QTest::mouseClick(history->tileFor("12"), Qt::LeftButton);
        QTest::mouseClick(history->tileFor("13")->openMenu()->entry("pin"), Qt::LeftButton);
        QTest::mouseClick(history->tileFor("11")->openMenu()->entry("delete"), Qt::LeftButton);
        // The entries follow the order of the clicks. Deleting goes straight to the callback, so
        // any question to the user is not asked by this menu.
        QCOMPARE(calls,
                 QStringList({"onCreateNewProject", "onProjectSelected:12", "onTogglePin:13", "onDeleteProject:11"}));
    }

    void accountCard_data()
    {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("displayName"); // "<none>": absent
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // The name and the initials follow different rules, which these rows keep apart. An empty
        // display name shows the user name but still gives "HX", while an absent one takes both
        // from the user name, giving "N". A name of several words uses the first two, skipping
        // repeated blanks, and one of blanks alone is shown as it is, with "HX".
        QTest::newRow("no profile") << false << ""
                                    << "Guest User"
                                    << "HX";
        QTest::newRow("empty display name") << true << ""
                                            << "nightowl"
                                            << "HX";
        QTest::newRow("no display name") << true << "<none>"
                                         << "nightowl"
                                         << "N";
        QTest::newRow("three words, several blanks") << true << "  ada   byron  lovelace "
                                                     << "  ada   byron  lovelace "
                                                     << "AB";
        QTest::newRow("blanks only") << true << "   "
                                     << "   "
                                     << "HX";
        QTest::newRow("one word") << true << "zed"
                                  << "zed"
                                  << "Z";
        QTest::newRow("non-latin") << true << "élan vital"
                                   << "élan vital"
                                   << "ÉV";
    }
    void accountCard()
    {
        QFETCH(bool, hasProfile);
        QFETCH(QString, displayName);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        AppSidebar *sidebar = make(false);
        SidebarAccountCard *card = sidebar->accountCard();
        // The profile changes after the panel is built, and the card has to follow without new
        // inputs. The row without a profile skips this and checks the card as it is with nobody
        // signed in.
        if (hasProfile)
            session->auth->updateCachedUser(
                profile(displayName == "<none>" ? std::nullopt : std::optional<QString>(displayName)));
        QCOMPARE(card->nameText(), name);
        QCOMPARE(card->avatar()->circle()->letters(), initials);
        QCOMPARE(card->creditsText(), hasProfile ? QString("42 cr") : QString("0 cr"));
        QCOMPARE(card->emailText(), hasProfile ? QString("owl@example.com") : QString("Not signed in"));
        QCOMPARE(card->avatar()->isOnline(), hasProfile);
        // The rail follows the same profile, rebuilt in place.
        sidebar->setInputs({true, threeProjects(), QString("11"), SidebarTab::history});
        // The rail says "Guest" where the card says "Guest User"; the initials are the same in
        // both.
        const QString railName = hasProfile ? name : QString("Guest");
        QCOMPARE(sidebar->rail()->avatarButton()->toolTip(),
                 QString("%1 \u2014 %2 Credits").arg(railName).arg(hasProfile ? 42 : 0));
        QCOMPARE(sidebar->rail()->avatar()->circle()->letters(), initials);
    }

    void avatarAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loads");
        // The loads column tells whether an attempt is made, not whether it succeeds. The file and
        // data addresses start none, and the loopback address starts one that brings no picture,
        // so no row ends with a picture on show.
        QTest::newRow("file scheme") << "file:///etc/passwd" << false;
        QTest::newRow("data scheme") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("loopback http") << "http://127.0.0.1:9/a.png" << true;
    }
    void avatarAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, loads);
        AppSidebar *sidebar = make(false);
        CloudUserProfile p = profile(QString("Ada Lovelace"));
        p.avatarUrl = address;
        session->auth->updateCachedUser(p);
        AvatarCircle *circle = sidebar->accountCard()->avatar()->circle();
        QCOMPARE(circle->address(), address);
        // With an address the card draws no letters; the rail keeps them for a failed load.
        QCOMPARE(circle->letters(), QString());
        if (loads) {
            // The spy is attached after the address was set, which works because the attempt ends
            // in a later turn of the loop. The signal has to come for a failed load too.
            QSignalSpy done(circle, &AvatarCircle::loadFinished);
            QVERIFY(done.wait(5000));
        }
        QVERIFY(!circle->showsPicture());
        sidebar->setInputs({true, threeProjects(), QString("11"), SidebarTab::history});
        QCOMPARE(sidebar->rail()->avatar()->circle()->letters(), QString("AL"));
    }

    void initialsRule_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("initials");
        // Words are separated by blanks only, and the first two count: "a  b   c" gives "AB". A
        // tab does not separate, so "a\\tb" is one word and gives "A". Nothing to take a letter
        // from gives "HX", and so does a missing profile.
        QTest::newRow("a  b   c") << "a  b   c"
                                  << "AB";
        QTest::newRow("tab is not a separator") << "a\tb"
                                                << "A";
        QTest::newRow("empty") << ""
                               << "HX";
    }
    void initialsRule()
    {
        QFETCH(QString, source);
        QFETCH(QString, initials);
        QCOMPARE(SidebarAccount::initials(profile(source)), initials);
        QCOMPARE(SidebarAccount::initials(std::nullopt), QString("HX"));
    }

    void accountMenuOpensSettings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("page");
        QTest::newRow("Account Settings") << "account" << 0;
        QTest::newRow("Models & Paths") << "models" << 1;
        QTest::newRow("Preferences") << "preferences" << 2;
    }
    void accountMenuOpensSettings()
    {
        QFETCH(QString, value);
        QFETCH(int, page);
        // The dialog reads the library and the engine: a signed-in studio with its own.
        cleanup();
        CloudFixture cloud;
        EngineFixture engine;
        downloads = std::make_unique<ModelDownloadService>();
        useServices(cloud.auth.get(), cloud.services());
        AppSidebar *sidebar = make(false);

        SidebarMenu *menu = sidebar->accountCard()->openMenu();
        QCOMPARE(menu->labels(), QStringList({"Account Settings", "Models & Paths", "Preferences", "Sign Out"}));
        QVERIFY(menu->entry("logout")->property("destructive").toBool());
        QTest::mouseClick(menu->entry(value), Qt::LeftButton);
        QTRY_VERIFY(!menu->isVisible() || !QPointer<SidebarMenu>(menu));
        // A guarded pointer, because the dialog is destroyed when it is dismissed; its turning
        // null is what the test waits for near the end.
        QPointer<SettingsDialog> dialog = window->findChild<SettingsDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->selectedTab(), page);
        // The dialog reads its values and checks the engine after it has opened. Waiting for both
        // keeps that work from still being under way when the dialog is closed.
        QTRY_VERIFY(dialog->localValuesLoaded() && dialog->engineChecked());
        // Not awaited: the panel goes on working while it shows.
        QVERIFY(calls.isEmpty());
        // A click outside the dialog dismisses it.
        QWidget *barrier = window->findChild<QWidget *>("sidebarSettingsBarrier");
        QVERIFY(barrier && barrier->isVisible());
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(!window->findChild<QWidget *>("sidebarSettingsBarrier"));
        QVERIFY(calls.isEmpty());

        // The cloud and engine fixtures are locals and end with this function, before the
        // framework calls cleanup(). The panel and the installed services use them, so they have
        // to go here first, in the same order as in cleanup().
        window.reset();
        installed.reset();
        downloads.reset();
    }

    // By keyboard: the account menu opens from its card, an entry opens the settings, and
    // after Escape closes them the focus is on the card again (or on whatever opened them).
    void settingsGiveTheFocusBack_data()
    {
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("a click outside") << "outside";
    }
    void settingsGiveTheFocusBack()
    {
        QFETCH(QString, closeBy);
        cleanup();
        CloudFixture cloud;
        EngineFixture engine;
        downloads = std::make_unique<ModelDownloadService>();
        useServices(cloud.auth.get(), cloud.services());
        AppSidebar *sidebar = make(false);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        SidebarAccountCard *card = sidebar->accountCard();
        // Opening the menu from a focused card gives the settings a place to return the focus to.
        // The route from here on uses the keyboard alone until the dialog is closed.
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Space);
        QTRY_VERIFY(card->menu() && card->menu()->isVisible());
        SidebarMenu *menu = card->menu();
        // The menu has to take the focus by itself, since the next key goes to whatever widget has
        // it.
        QTRY_VERIFY(QApplication::focusWidget() && menu->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QPointer<SettingsDialog> dialog;
        QTRY_VERIFY((dialog = window->findChild<SettingsDialog *>()) && dialog->isVisible());
        QTRY_VERIFY(dialog->localValuesLoaded() && dialog->engineChecked());
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (closeBy == "escape") {
            // The key goes to the focused widget as a real one would; if none has the focus, the
            // dialog gets it directly, so the test still tries to close it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Escape);
        } else {
            QWidget *barrier = window->findChild<QWidget *>("sidebarSettingsBarrier");
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
        }
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card));
        QVERIFY(window->isActiveWindow());

        // Same reason as in the test above: the local fixtures end before cleanup() runs, so what
        // uses them is destroyed here.
        window.reset();
        installed.reset();
        downloads.reset();
    }

    void signOutFromMenu()
    {
        session->storeSession();
        // The session is stored first and then restored by the service that newRun() gives, so the
        // panel meets a user who was signed in already and not one who just typed a password. This
        // service replaces the one installed by init().
        AuthService &auth = session->newRun();
        useServices(&auth);
        AwaitTask::run(auth.restoreSession());
        QCOMPARE(auth.status(), AuthStatus::authenticated);
        AppSidebar *sidebar = make(false);
        // Waited for apart from the status, as the user's data may arrive after the service
        // already counts as authenticated.
        QTRY_VERIFY(auth.currentUser().has_value());
        QTRY_COMPARE(sidebar->accountCard()->emailText(), FakeVendorAuth::demoAccount().email);
        QVERIFY(sidebar->accountCard()->avatar()->isOnline());

        SidebarMenu *menu = sidebar->accountCard()->openMenu();
        QTest::mouseClick(menu->entry("logout"), Qt::LeftButton);
        QTRY_COMPARE(auth.status(), AuthStatus::unauthenticated);
        // Exactly one request must reach the server, and the access token must be gone from the
        // keychain. Ending the session only on this side, or only on the server, would fail one of
        // these two checks.
        QCOMPARE(session->server.count(session->path("/auth/logout")), 1);
        QVERIFY(session->keychain.items().value(AuthService::accessTokenKey).isEmpty());
        // No confirmation, and the card follows the ended session.
        QTRY_COMPARE(sidebar->accountCard()->nameText(), QString("Guest User"));
        QVERIFY(!sidebar->accountCard()->avatar()->isOnline());
        QVERIFY(calls.isEmpty());
    }

    void progressAfterThePanelIsGone()
    {
        AppSidebar *sidebar = make(false, SidebarTab::voice);
        QVERIFY(sidebar->voicePanel());
        ModelDownloadProgress record;
        // Fifty signals without a turn of the loop between them, so whatever refresh they ask for
        // cannot have run yet when the window is destroyed below.
        for (int i = 0; i < 50; ++i)
            emit downloads->globalProgress(record);
        // The refresh is pending when the panel goes; neither it nor later events reach it.
        window.reset();
        emit downloads->globalProgress(record);
        QTest::qWait(20); // deliberate: nothing reaches the gone panel
    }

    // A panel that has not painted (made hidden, as the workspace makes one ahead of the
    // return from the cloud tab) makes nothing ahead of its own; readied while hidden, its
    // history is laid out with its rows made, all unseen; once it shows and paints, its
    // pages are made ahead.
    void nothingAheadBeforeTheFirstPaint()
    {
        AppSidebar *sidebar = make(false, SidebarTab::history, threeProjects(), QString("11"), [](AppSidebar *panel) {
            panel->workAhead()->startDelayMs = 0;
            TurnSlicer::instance()->rules.quietAfterInputMs = 0;
            // A child that was hidden explicitly stays hidden when its parent is shown, so the
            // window appears with a panel that never paints.
            panel->hide();
        });
        QTest::qWait(30); // deliberate: nothing ahead before the first paint
        QVERIFY(!sidebar->workAhead()->isStarted());
        QVERIFY(!sidebar->workAhead()->hasWork());
        HistoryPanel *history = sidebar->historyPanel();
        QVERIFY(history->madeTiles() < 3);
        // Starts at 1 so that the last call, the one that returns true, is counted too. With a
        // deadline of 0 each call does one small piece, and more than three of them show that the
        // work can be split.
        int pieces = 1;
        while (!sidebar->readyHidden(QDeadlineTimer(0)))
            ++pieces;
        QVERIFY(pieces > 3);
        QCOMPARE(history->madeTiles(), 3);
        QVERIFY(!sidebar->isVisible() && !history->tileFor("12")->isVisible());
        // Being ready while hidden covers the history only. The mode pages wait for the first
        // paint, so their pointers have to be null still.
        QTest::qWait(30); // deliberate: no page is made meanwhile
        for (ModePage *page : pagesOf(sidebar))
            QVERIFY(!page);
        sidebar->show();
        QTRY_VERIFY(sidebar->workAhead()->isStarted());
        QTRY_VERIFY(sidebar->voicePanel());
        // With nothing left to ready, the call answers true at once, even for a panel on show.
        QVERIFY(sidebar->readyHidden(QDeadlineTimer(0)));
    }

    // After the panel first paints, the mode pages are made ahead, hidden, in many small
    // turns of the loop with other events served between them; the history keeps
    // showing and the focus, and nothing made ahead is visible or reads as shown.
    void workAheadMakesThePagesUnseen()
    {
        AppSidebar *sidebar = makeWorkingAhead(false);
        HistoryPanel *history = sidebar->historyPanel();
        history->searchField()->setFocus();
        QTRY_VERIFY(history->searchField()->hasFocus());
        IdleWork *ahead = sidebar->workAhead();
        QTRY_VERIFY(ahead->isStarted());
        int servedBetween = 0;
        while (ahead->hasWork()) {
            bool served = false;
            // A timer of zero length is queued before each pass of the loop and has to fire within
            // that same pass. If a piece of the work kept the loop to itself, the flag would stay
            // false and the test would fail at that very pass.
            QTimer::singleShot(0, sidebar, [&served] { served = true; });
            QCoreApplication::processEvents();
            servedBetween += served ? 1 : 0;
            QVERIFY(served);
        }
        QVERIFY(servedBetween > 20);
        QVERIFY(ahead->turns() > 20);
        for (ModePage *page : pagesOf(sidebar)) {
            QVERIFY(page);
            QVERIFY(page->isBuilt());
            QVERIFY(!page->isVisible());
            // A screen reader goes by the accessible state and not by the pixels, so a page made
            // ahead must report itself invisible there as well.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(page);
            QVERIFY(face && face->state().invisible);
        }
        QCOMPARE(sidebar->currentContent(), history);
        QVERIFY(history->isVisible());
        QVERIFY(history->searchField()->hasFocus());
        // Making pages ahead is not a choice of the user, so no tab change may be reported.
        QVERIFY(calls.isEmpty());
    }

    // A page made ahead shows the disk as it is when it first opens: a model that arrived
    // after the page was made unlocks its card, whether a download brought it or its files
    // were put there by other means.
    void pageMadeAheadShowsTheModelsOfNow_data()
    {
        QTest::addColumn<bool>("byDownload");
        QTest::newRow("files put in place") << false;
        QTest::newRow("download finished") << true;
    }
    void pageMadeAheadShowsTheModelsOfNow()
    {
        QFETCH(bool, byDownload);
        bool onDisk = false;
        ModelPresence presence(downloads.get());
        // The probe gives one answer for any model it is asked about and reads the flag at the
        // time of asking, so setting onDisk later makes the models appear without a word to the
        // panel.
        presence.setProbe([&onDisk](const QString &) { return onDisk; });
        useServices(session->auth.get(), {.presence = &presence});
        AppSidebar *sidebar = makeWorkingAhead(false);
        QTRY_VERIFY(sidebar->workAhead()->isStarted());
        QTRY_VERIFY(!sidebar->workAhead()->hasWork());
        ImageModePanel *image = sidebar->imagePanel();
        QVERIFY(image && !image->isVisible());
        SidebarModelCard *card = image->modelCards().value(0);
        QVERIFY(card);
        // Checked before the files appear, so that the change at the end is known to come from
        // them and not from a card that was open from the start.
        QVERIFY(!card->isUsable());
        onDisk = true;
        // Only one of the rows sends the signal of a finished download. In the other the panel
        // hears nothing, so opening the page has to be enough to look at the disk again.
        if (byDownload) {
            ModelDownloadProgress record;
            record.modelId = ModelDownloadService::normalizeModelId(card->content().id);
            record.status = ModelDownloadStatus::downloaded;
            emit downloads->globalProgress(record);
            QCoreApplication::processEvents();
        }
        QTest::mouseClick(sidebar->tabTile(SidebarTab::image), Qt::LeftButton);
        // The page was finished ahead, so it shows within the click and no turns are awaited. Only
        // the state of its card may take a moment longer.
        QCOMPARE(sidebar->currentContent(), image);
        QVERIFY(image->isVisible());
        QTRY_VERIFY(card->isUsable());
        QVERIFY(card->stateName() != QString("locked"));
    }

    // The full form made ahead while the rail shows follows the inputs given meanwhile:
    // opened, its history lists the projects as they are then.
    void fullFormMadeAheadFollowsTheProjects()
    {
        AppSidebar *sidebar = makeWorkingAhead(true);
        QVERIFY(!sidebar->historyPanel());
        QTRY_VERIFY(sidebar->workAhead()->isStarted());
        QTRY_VERIFY(!sidebar->workAhead()->hasWork());
        HistoryPanel *history = sidebar->historyPanel();
        QVERIFY(history && !history->isVisible());
        QList<ProjectItem> renamed = threeProjects();
        renamed[2].title = "Still Lake";
        renamed.append(project("14", "Harbour Lights"));
        // Still collapsed: the hidden history has to take in the new title and the added project
        // without coming into view.
        sidebar->setInputs({true, renamed, QString("14"), SidebarTab::history});
        QVERIFY(!history->isVisible());
        sidebar->setInputs({false, renamed, QString("14"), SidebarTab::history});
        QCOMPARE(sidebar->historyPanel(), history);
        QTRY_VERIFY(history->isVisible());
        // The pinned group comes first and the rest follow in list order. "Still Lake" in place of
        // "Quiet Lake" shows that a changed title reached a row that had been made before.
        QCOMPARE(history->shownRows(), QStringList({"Pinned Chats", "Pinned Poster", "Recent Chats", "Neon Alley",
                                                    "Still Lake", "Harbour Lights"}));
        QTRY_VERIFY(history->tileFor("14"));
        QVERIFY(history->tileFor("14")->isVisible());
    }

    // A tab opened while its page is still being made ahead shows the whole page once it
    // is ready, in turns of its own (the tab selected at once); the work ahead then leaves
    // it as it is.
    void openedBeforeTheWorkAheadFinished_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::newRow("voice") << SidebarTab::voice;
        QTest::newRow("image") << SidebarTab::image;
    }
    void openedBeforeTheWorkAheadFinished()
    {
        QFETCH(SidebarTab, tab);
        AppSidebar *sidebar = makeWorkingAhead(false);
        // Looks the page up at each call, as it is null at first and appears during the wait
        // below.
        auto pageOf = [sidebar, tab]() -> ModePage * {
            return tab == SidebarTab::voice ? static_cast<ModePage *>(sidebar->voicePanel()) : sidebar->imagePanel();
        };
        // Stops the loop in the one state this test is about: the page exists but is not built
        // completely. The click then falls into the middle of the work ahead.
        QVERIFY(TurnByTurn::until([&] { return pageOf() && !pageOf()->isBuilt(); }));
        ModePage *page = pageOf();
        QTest::mouseClick(sidebar->tabTile(tab), Qt::LeftButton);
        QVERIFY(sidebar->tabTile(tab)->isSelected());
        QCOMPARE(sidebar->currentContent(), sidebar->historyPanel());
        QVERIFY(TurnByTurn::until([&] { return !sidebar->readiesPage(); }));
        QCOMPARE(sidebar->currentContent(), page);
        QVERIFY(page->isBuilt());
        QVERIFY(page->isVisible());
        // The number of widgets in the finished page. It is compared again once the work ahead has
        // run out, so a second round of building that doubled its contents would be noticed.
        const int widgets = int(page->findChildren<QWidget *>().size());
        if (auto *voice = qobject_cast<VoiceModePanel *>(page))
            QCOMPARE(voice->modelCards().size(), ModelCatalog::cards(ModelCardPage::voice).size());
        if (auto *image = qobject_cast<ImageModePanel *>(page))
            QCOMPARE(image->templateCards().size(), imageTemplateCatalog().size());
        QTRY_VERIFY(!sidebar->workAhead()->hasWork());
        QCOMPARE(pageOf(), page);
        QCOMPARE(int(page->findChildren<QWidget *>().size()), widgets);
        QCOMPARE(sidebar->currentContent(), page);
        // One click gives one report; the page coming into view some turns later must not add
        // another.
        QCOMPARE(calls, QStringList{"onTabChanged:" + tabName(tab)});
    }

    // The panel goes while a page chosen before it was made is readied: nothing of the
    // work is left running.
    void panelGoneWhileAPageIsReadied()
    {
        AppSidebar *sidebar = make(false);
        QTest::mouseClick(sidebar->tabTile(SidebarTab::video), Qt::LeftButton);
        QVERIFY(sidebar->readiesPage());
        const QPointer<ReadyThenShow> readying = sidebar->findChild<ReadyThenShow *>();
        // The shared slicer outlives the panel and holds the work under this object, so destroying
        // the object has to drop its pieces as well; otherwise one could run for a panel that is
        // gone.
        QVERIFY(readying && TurnSlicer::instance()->hasWork(readying));
        const QPointer<AppSidebar> gone(sidebar);
        window.reset();
        QVERIFY(!gone && !readying);
        QTest::qWait(30); // deliberate: no piece runs for the gone panel
    }

    // The panel goes while a page is half made ahead: nothing of the work is left running.
    void panelGoneWithWorkAheadPending()
    {
        AppSidebar *sidebar = makeWorkingAhead(false);
        // Stops while the video page is half built, so that pieces are certain to be pending when
        // the window is destroyed.
        QVERIFY(TurnByTurn::until([&] { return sidebar->videoPanel() && !sidebar->videoPanel()->isBuilt(); }));
        QPointer<ModePage> video = sidebar->videoPanel();
        QPointer<IdleWork> ahead = sidebar->workAhead();
        QVERIFY(ahead->hasWork());
        window.reset();
        QVERIFY(!video && !ahead);
        QTest::qWait(30); // deliberate: no piece runs for the gone panel
    }

    void pictures()
    {
        // Saves pictures for a person to look at and compares none of them. Without the folder the
        // test counts as skipped and not as passed.
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            const QString theme = dark ? "dark" : "light";
            AppSidebar *sidebar = make(false);
            window->setProperty("role", "page");
            window->setAutoFillBackground(true);
            CloudUserProfile p = profile(QString("Ada Lovelace"));
            p.credits = 1250;
            session->auth->updateCachedUser(p);
            QList<ProjectItem> many = threeProjects();
            // Eight more projects with the ids 20 to 27, the one with id 22 pinned, so that the
            // pictures show long titles and more than one pinned row.
            for (int i = 0; i < 8; ++i)
                many << project(QString::number(20 + i), QString("Generated scene with a fairly long title %1").arg(i),
                                i == 2);
            sidebar->setInputs({false, many, QString("13"), SidebarTab::history});
            QTest::qWait(50);
            QVERIFY(sidebar->grab().save(folder + "/sidebar_history_" + theme + ".png"));
            SidebarProjectTile *tile = sidebar->historyPanel()->tileFor("11");
            tile->_startEditing();
            QTRY_VERIFY(tile->editField()->hasFocus());
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            // Sent by hand, since the real pointer's position is unknown: the picture shows one
            // row under the pointer while another is being renamed.
            QApplication::sendEvent(sidebar->historyPanel()->tileFor("12"), &enter);
            QTest::qWait(20);
            QVERIFY(sidebar->historyPanel()->grab().save(folder + "/sidebar_rename_" + theme + ".png"));
            // Ends the rename without a change, so the later pictures do not show an open editor.
            tile->_cancelEditing();
            SidebarMenu *menu = sidebar->accountCard()->openMenu();
            QTest::qWait(20);
            QVERIFY(menu->grab().save(folder + "/sidebar_account_menu_" + theme + ".png"));
            menu->close();
            SidebarMenu *rowMenu = sidebar->historyPanel()->tileFor("12")->openMenu();
            QTest::qWait(20);
            QVERIFY(rowMenu->grab().save(folder + "/sidebar_row_menu_" + theme + ".png"));
            rowMenu->close();
            sidebar->setInputs({true, many, QString("13"), SidebarTab::video});
            QTest::qWait(20);
            QVERIFY(sidebar->grab().save(folder + "/sidebar_rail_" + theme + ".png"));
            // The panel of this theme goes before the next one is applied, so each panel is built
            // entirely in its own theme.
            window.reset();
        }
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a source file
// and has Q_OBJECT, so the generated moc code is included below it, where the complete class is
// known.
QTEST_MAIN(TestAppSidebar)
#include "tst_app_sidebar.moc"
