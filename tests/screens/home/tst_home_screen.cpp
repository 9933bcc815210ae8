// The workspace screen against the project's fakes: what the work area shows for each
// tab and state, new projects with their composer calls and notices, delete, rename and
// pin, the cloud and library tabs, the floating composer, the top bar's rebuilds, model
// and template notices and the notice number format.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QToolButton>
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "fixtures/library_fixture.h"
#include "fixtures/template_builders.h"
#include "fixtures/workspace_fixture.h"
#include "screens/home/home_screen.h"
#include "screens/home/template_notice.h"
#include "screens/home/top_bar.h"
#include "screens/home/top_bar_parts.h"
#include "screens/library/my_library_screen.h"
#include "loop/turn_slicer.h"
#include "theme/taverin_theme.h"
#include "widgets/account/settings_dialog.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/idle_work.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "widgets/templates/image_template_gallery.h"
#include "widgets/templates/video_template_gallery.h"
#include "support/turn_by_turn.h"

using Area = HomeScreen::WorkArea;
// QTest keeps the cells of a data table as meta-type values, so both enums are declared here for
// addColumn and QFETCH in the tables below. The macro has to stand at global scope, which is why
// it comes before the anonymous namespace.
Q_DECLARE_METATYPE(HomeScreen::WorkArea)
Q_DECLARE_METATYPE(SidebarTab)

namespace {

// One workspace screen on the fixture's services (installed by the fixture), shown and loaded.
struct Workspace
{
    // Declared before the screen, so it is built first and destroyed last: the services are there
    // before HomeScreen is constructed and outlive it. Keep this order.
    WorkspaceFixture f;
    std::unique_ptr<HomeScreen> screen;
    // Counts the calls of the theme callback handed to HomeScreen; topBarFollowsItsInputs reads
    // it.
    int toggles = 0;

    // Stores the given projects, builds the screen on them and, if show is true, shows it and
    // waits for the load. With show false it returns without waiting, which lets
    // loadingShowsSpinnerAndComposer catch the loading state.
    explicit Workspace(const QStringList &projects = {}, bool show = true)
    {
        // The projects are dated an hour back and one minute apart, newest first. {"Alpha",
        // "Beta", "Gamma"} gets times 60, 61 and 62 minutes ago, so Alpha heads the list and is
        // the current project after the load, while a project made by a test is newer than all
        // three.
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < projects.size(); ++i) {
            ProjectItem project;
            // The ids are predictable, 1700000000000 for the first project and one more for each
            // after it. emptyStateWithoutProject relies on the first one.
            project.id = QString::number(1700000000000 + i);
            project.title = projects.at(i);
            project.createdAt = project.updatedAt = base.addSecs(-60 * i);
            // Each insert is run to its end here, so the rows are in the database before the
            // screen exists and its first load finds them.
            AwaitTask::run(f.database->insertProject(project));
        }
        // The true starts the screen dark, as topBarFollowsItsInputs checks. The callback captures
        // this, so a Workspace must stay where it was built; the tests keep it as a local.
        screen = std::make_unique<HomeScreen>(true, [this] { ++toggles; });
        HomeController::Options options = controller()->options();
        // One minute between health checks is longer than the ten seconds allowed for the load
        // below, so repeated checks do not run into the middle of a short test.
        options.healthInterval = std::chrono::milliseconds(60000);
        controller()->setOptions(options);
        // The options are read, changed and set back as a whole, so the fields not named here keep
        // their values. A health check gets one second, local or remote, and no pause before a
        // retry, so a failing one cannot hold a test up for long.
        ApiService::Options timeouts = controller()->apiService()->options();
        timeouts.healthLocal = timeouts.healthRemote = std::chrono::milliseconds(1000);
        timeouts.healthRetryPause = std::chrono::milliseconds(0);
        controller()->apiService()->setOptions(timeouts);
        screen->resize(1280, 800);
        if (show) {
            screen->show();
            // A timeout is only logged. A QVERIFY here would merely return from the constructor
            // and the test would run on anyway, so the warning is there to explain the failures
            // that may follow.
            if (!QTest::qWaitFor([this] { return !controller()->isLoading(); }, 10000))
                qWarning("the workspace did not load");
        }
    }

    ~Workspace()
    {
        // The screen goes first, while the services it uses are still alive, and the toast is
        // dismissed after it, so the screen cannot put up another one. A test that has already
        // reset the screen is fine: resetting an empty unique_ptr does nothing.
        screen.reset();
        AppToast::dismiss();
    }

    // The controller lives and dies with the screen, as goneScreenIsLeftAlone checks, so neither
    // this nor the other accessors may be called after screen.reset().
    HomeController *controller() const { return screen->controller(); }
    // Null while the screen has no composer, that is on the library and cloud tabs. Tests that go
    // there must check it before using the result.
    ComposerState *composer() const { return screen->composer() ? screen->composer()->state() : nullptr; }
    QString notice() const { return BottomNotice::currentText(screen.get()); }
    QString noticeIcon() const { return BottomNotice::currentIcon(screen.get()); }

    // Puts a failed generation straight into the database and then reloads, because the controller
    // knows nothing of a row written behind it. One failed generation is enough to make the work
    // area show the feed, and no engine run is needed for it.
    void storeGeneration(const QString &projectId, const QString &id)
    {
        storeFailedGeneration(*f.database, projectId, id);
        AwaitTask::run(controller()->_loadGenerations());
    }

    // The widget the work area shows now.
    QWidget *shown() const
    {
        // workArea() changes as soon as the tab does, but the widget may come later: the library
        // page is readied over several turns, so this can return null and callers retry. The
        // switch has no default, which lets the compiler warn when a new area is not handled.
        switch (screen->workArea()) {
        case Area::loading:
            return screen->workAreaWidget()->findChild<QWidget *>(QStringLiteral("workspaceSpinner"));
        case Area::library:
            return screen->libraryScreen();
        case Area::videoGallery:
            return screen->videoGallery();
        case Area::imageGallery:
            return screen->imageGallery();
        case Area::feed:
            return screen->feed();
        case Area::enhancerCard:
            return screen->findChild<QWidget *>(QStringLiteral("enhancerWelcomeCard"));
        case Area::emptyState:
            return screen->findChild<QWidget *>(QStringLiteral("emptyStateText"));
        }
        // Reached only by a value outside the enumerators above; callers treat it like a widget
        // that is not there yet.
        return nullptr;
    }
};

} // namespace

// QTest runs the private slots in the order they are declared, and a slot with a matching _data
// slot once per row. The tests of the screen build a Workspace of their own, so no project, tab or
// notice carries over. Handlers named _handle... are run to their end with AwaitTask; the side
// panel's callbacks return at once, so their results are often awaited with QTRY. Tests that care
// about what happens between event loop turns step through them with TurnByTurn::until.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private slots:
    // The rule behind the rows: the fewest digits that read back as the same double, at least one
    // digit after the point, and no exponent. So 4.0 gives "4.0" and not "4", and 0.75 keeps both
    // places.
    void decimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 3.5 << "3.5";
        QTest::newRow("whole") << 4.0 << "4.0";
        QTest::newRow("two places") << 0.75 << "0.75";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("one") << 1.0 << "1.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("hundred") << 100.0 << "100.0";
        QTest::newRow("negative") << -1.5 << "-1.5";
        // The usual shortest form of this value is 1e-07; a notice has to spell the digits out.
        QTest::newRow("tiny stays fixed") << 0.0000001 << "0.0000001";
        // 0.65 has no exact binary form. Printing too many digits would show the error, so the
        // text must stop at the shortest one that still reads back as the same double.
        QTest::newRow("shortest round trip") << 0.65 << "0.65";
    }

    void decimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TemplateNotice::decimal(value), text);
    }

    // The guidance column says that the template's own attachment guidance follows the head, which
    // is why those heads end with a space. The image title contains markup on purpose: the notice
    // must carry it unchanged, neither escaped nor stripped.
    void templateNoticeTexts_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("head");
        QTest::addColumn<bool>("guidance");
        // CFG and strength go through the decimal format, while steps is a plain whole number: 27,
        // where the decimal format would give 27.0.
        QTest::newRow("image loaded")
            << false << "SDXL Base 1.0" << false
            << "Loaded \"Neon <i>Alley</i>\" (CFG: 6.5, Steps: 27, Strength: 0.4). Ready to generate!" << false;
        QTest::newRow("image created")
            << false << "SDXL Base 1.0" << true
            << "Created \"Neon <i>Alley</i>\" (CFG: 6.5, Steps: 27, Strength: 0.4). Ready to generate!" << false;
        // A template that needs an attachment gets no settings and no "Ready to generate!", since
        // the user still has something to add; the guidance takes their place.
        QTest::newRow("try-on loaded") << false << "FASHN VTON 1.5" << false << "Loaded \"Neon <i>Alley</i>\". "
                                       << true;
        QTest::newRow("video loaded") << true << "Wan 2.1 T2V 1.3B" << false
                                      << "Loaded \"Tide\" (CFG: 4.5, Steps: 33, Strength: 0.25). Ready to generate!"
                                      << false;
        QTest::newRow("video with attachment created")
            << true << "Wan 2.1 I2V 14B" << true << "Created \"Tide\". " << true;
    }

    void templateNoticeTexts()
    {
        QFETCH(bool, video);
        QFETCH(QString, model);
        QFETCH(bool, created);
        QFETCH(QString, head);
        QFETCH(bool, guidance);
        QString text;
        // The guidance is taken from the template and not written out in the table, so rewording
        // it does not break this test; what is checked is that it is appended to the head exactly
        // where the row says so.
        QString expected = head;
        if (video) {
            const VideoTemplate t = videoTemplate(model);
            // Checks first that the chosen model really makes a template of the kind the row
            // means. Otherwise a change in the builders would show up as a puzzling difference in
            // the text.
            QCOMPARE(t.requiresAttachment(), guidance);
            text = TemplateNotice::forVideo(t, created);
            if (guidance)
                expected += t.attachmentGuidance();
        } else {
            const ImageTemplate t = imageTemplate(model);
            text = TemplateNotice::forImage(t, created);
            if (guidance)
                expected += t.attachmentGuidance();
        }
        QCOMPARE(text, expected);
    }

    // Before the first load ends: the spinner, with the composer already there.
    void loadingShowsSpinnerAndComposer()
    {
        // With show false the constructor does not wait for the load, so the checks below still
        // find the screen loading. There are no projects either, so the test also covers a first
        // load over an empty project list.
        Workspace w({}, false);
        QCOMPARE(w.screen->workArea(), Area::loading);
        QVERIFY(w.screen->composer());
        QVERIFY(!w.screen->composer()->isHidden());
        QVERIFY(!w.screen->showsCloud());
        w.screen->show();
        QTRY_VERIFY(!w.controller()->isLoading());
        QVERIFY(w.screen->workArea() != Area::loading);
    }

    // The order of precedence in the table: the library tab comes before everything, then a feed
    // with content, and only with an empty feed does the tab decide. Image and video then show
    // their gallery unless templates were dismissed, the enhancer shows its card, and history and
    // voice show the empty state text.
    void workAreaByTab_data()
    {
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<bool>("feed");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<Area>("area");
        QTest::newRow("history, empty") << SidebarTab::history << false << false << Area::emptyState;
        QTest::newRow("history, feed") << SidebarTab::history << true << false << Area::feed;
        QTest::newRow("voice, empty") << SidebarTab::voice << false << false << Area::emptyState;
        QTest::newRow("voice, feed") << SidebarTab::voice << true << false << Area::feed;
        QTest::newRow("image, empty") << SidebarTab::image << false << false << Area::imageGallery;
        QTest::newRow("image, dismissed") << SidebarTab::image << false << true << Area::emptyState;
        QTest::newRow("image, feed") << SidebarTab::image << true << false << Area::feed;
        QTest::newRow("video, empty") << SidebarTab::video << false << false << Area::videoGallery;
        QTest::newRow("video, dismissed") << SidebarTab::video << false << true << Area::emptyState;
        QTest::newRow("video, feed") << SidebarTab::video << true << false << Area::feed;
        QTest::newRow("enhancer, empty") << SidebarTab::enhancer << false << false << Area::enhancerCard;
        QTest::newRow("enhancer, feed") << SidebarTab::enhancer << true << false << Area::feed;
        // The stored generation would give the feed on any other tab listed here; the library
        // still wins.
        QTest::newRow("library before the feed") << SidebarTab::library << true << false << Area::library;
    }

    void workAreaByTab()
    {
        QFETCH(SidebarTab, tab);
        QFETCH(bool, feed);
        QFETCH(bool, dismissed);
        QFETCH(Area, area);
        Workspace w({"Alpha"});
        if (feed)
            w.storeGeneration(w.controller()->currentProject()->id, QStringLiteral("1700000005000"));
        w.controller()->setSelectedTab(tab);
        // Set after the tab, because choosing a tab in the side panel brings a dismissed gallery
        // back (see templateUseHidesTheGallery). The flag has to be the last word for the
        // "dismissed" rows to mean anything.
        w.controller()->setTemplatesDismissed(dismissed);
        // The area is checked at once, without waiting: it follows the controller's state
        // directly. Only the widget for it may need more turns.
        QCOMPARE(w.screen->workArea(), area);
        // The library shows once readied.
        QWidget *shown = nullptr;
        // shown() is asked again on each try, since it is null until the library page has been
        // made. The assignment inside the condition keeps the pointer for the visibility check of
        // the same try.
        QTRY_VERIFY((shown = w.shown()) && shown->isVisible());
        QVERIFY(w.screen->sidebar()->isVisible());
        QCOMPARE(w.screen->sidebar()->selectedTab(), tab);
        // The composer on every tab but library, following the tab.
        QCOMPARE(bool(w.screen->composer()), tab != SidebarTab::library);
        // Skipped for the library row, where there is no composer to ask.
        if (w.composer())
            QCOMPARE(w.composer()->studioTab(), HomeScreen::studioTabFor(tab));
        if (area == Area::emptyState) {
            QCOMPARE(w.screen->emptyStateText(), QStringLiteral("Your creations will appear here"));
            QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("emptyStateText"))->text(),
                     QStringLiteral("Your creations will appear here"));
        }
    }

    // Without a current project (its rows gone underneath) the empty state asks for one.
    void emptyStateWithoutProject()
    {
        // The rows are deleted with plain SQL because the regular way does not lead here:
        // _handleDelete on the last project leaves an "Untitled Project 1" behind (see
        // deleteLastLeavesUntitled).
        Workspace w({"Alpha"});
        QSqlQuery query(w.f.database->db());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM projects")));
        // The refresh asks for the id that was current before. As no project is left, it must end
        // with no current project and not keep the deleted one.
        AwaitTask::run(w.controller()->_refreshProjects(QStringLiteral("1700000000000")));
        QVERIFY(!w.controller()->currentProject());
        QCOMPARE(w.screen->workArea(), Area::emptyState);
        QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("emptyStateText"))->text(),
                 QStringLiteral("Create a project to begin"));
        QCOMPARE(w.screen->topBar()->inputs().subtitle, QStringLiteral("Creative Studio"));
    }

    void enhancerCardTexts()
    {
        Workspace w({"Alpha"});
        w.controller()->setSelectedTab(SidebarTab::enhancer);
        auto *card = w.screen->findChild<QWidget *>(QStringLiteral("enhancerWelcomeCard"));
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        // The window is 1280 wide, so the work area has room for more; the card has to hold to its
        // own limit of 520.
        QVERIFY(card->width() <= 520);
        QStringList texts;
        for (QLabel *label : card->findChildren<QLabel *>())
            texts.append(label->text());
        // The texts hold characters outside ASCII (× and an emoji), so they are decoded as UTF-8
        // for the comparison. The raw pointer goes to QVERIFY2 as it is and names the missing text
        // when a check fails.
        for (const char *text : {"AI Image Enhancer & Upscaler",
                                 "Upload any low-resolution photo, digital art, or anime illustration to upscale 4× "
                                 "into high-definition clarity with Real-ESRGAN.",
                                 "4× Super-Resolution", "Blind Artifact Removal", "GFPGAN Face Restoration",
                                 "👇 Drop or attach an image in the control bar below to begin"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        // The badges share one object name, so they are counted here; their texts were checked one
        // by one above.
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("enhancerHeroBadge")).size(), 3);
    }

    // Titles end in 4 because newProject stores three projects first. An empty mode or model means
    // the row does not check it, whereas an empty notice or icon is compared and means that
    // nothing may show.
    void newProject_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<SidebarTab>("tab");
        QTest::addColumn<Area>("area");
        QTest::addColumn<QString>("mode");  // the composer's mode, or empty
        QTest::addColumn<QString>("model"); // the composer's model, or empty
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("icon");
        // The one kind that starts without a notice, and the one that checks the composer's mode
        // in place of its model.
        QTest::newRow("creation") << "creation"
                                  << "New Creation 4" << SidebarTab::image << Area::imageGallery << "Text to Image"
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("image") << "image"
                               << "Image Project 4" << SidebarTab::image << Area::imageGallery << ""
                               << "FLUX.1 Kontext [dev]"
                               << "Started fresh Image Project: \"Image Project 4\""
                               << "photo";
        QTest::newRow("video") << "video"
                               << "Video Project 4" << SidebarTab::video << Area::videoGallery << ""
                               << "Wan 2.1 T2V 1.3B"
                               << "Started fresh Video Project: \"Video Project 4\""
                               << "videocam";
        QTest::newRow("voice") << "voice"
                               << "Voice Project 4" << SidebarTab::voice << Area::emptyState << ""
                               << "Chatterbox TTS"
                               << "Started fresh Voice Project: \"Voice Project 4\""
                               << "record_voice_over";
        QTest::newRow("enhancement") << "enhancement"
                                     << "Enhancement 4" << SidebarTab::enhancer << Area::enhancerCard << ""
                                     << "Real-ESRGAN x4plus"
                                     << "Started fresh Enhancement: \"Enhancement 4\". Drop an image to upscale!"
                                     << "auto_fix_high";
    }

    // After three projects: the title, the composer cleared then set for the kind, the
    // tab, and the notice.
    void newProject()
    {
        QFETCH(QString, operation);
        QFETCH(QString, title);
        QFETCH(SidebarTab, tab);
        QFETCH(Area, area);
        QFETCH(QString, mode);
        QFETCH(QString, model);
        QFETCH(QString, notice);
        QFETCH(QString, icon);
        // Three projects, so that the next number is 4 in the title and in the list's size.
        Workspace w({"Alpha", "Beta", "Gamma"});
        // A QPointer turns null if the widget is deleted, so the comparison further down fails if
        // the composer was replaced, and cannot be fooled by a new one at the same address.
        QPointer<PromptInputBar> composer = w.screen->composer();
        // Leftovers a new project has to clear. Without the dismissed flag set here, the image and
        // video rows could not tell whether the handler brings the gallery back: if the flag
        // stayed on, they would show the empty state.
        w.composer()->setPromptText(QStringLiteral("left over"));
        w.controller()->setTemplatesDismissed(true);
        HomeScreen &s = *w.screen;
        // The handlers are called directly and run to their end, so everything they set can be
        // checked without waiting. sidebarHandlersContainFailures takes the other way in, through
        // the side panel.
        if (operation == QLatin1String("creation"))
            AwaitTask::run(s._handleCreateNewProject());
        else if (operation == QLatin1String("image"))
            AwaitTask::run(s._handleCreateNewImageProject());
        else if (operation == QLatin1String("video"))
            AwaitTask::run(s._handleCreateNewVideoProject());
        else if (operation == QLatin1String("voice"))
            AwaitTask::run(s._handleCreateNewVoiceProject());
        else
            AwaitTask::run(s._handleCreateNewEnhanceProject());
        QCOMPARE(w.controller()->currentProject()->title, title);
        QCOMPARE(w.controller()->projectItems().size(), 4);
        QCOMPARE(w.controller()->selectedTab(), tab);
        QCOMPARE(s.workArea(), area);
        QCOMPARE(s.topBar()->inputs().subtitle, title);
        QCOMPARE(s.composer(), composer.data()); // kept, not rebuilt
        QCOMPARE(w.composer()->promptText(), QString());
        if (!mode.isEmpty())
            QCOMPARE(w.composer()->selectedMode(), mode);
        if (!model.isEmpty())
            QCOMPARE(w.composer()->selectedModel(), model);
        QCoreApplication::processEvents(); // the composer follows the tab after a turn
        // The same check as before the events ran. When the composer catches up with the new tab
        // it could choose a default model of its own, and that must not replace the one the
        // handler set.
        if (!model.isEmpty())
            QCOMPARE(w.composer()->selectedModel(), model);
        QCOMPARE(w.notice(), notice);
        QCOMPARE(w.noticeIcon(), icon);
        // The creation row has no notice, so there is no label to place and the rest does not
        // apply.
        if (notice.isEmpty())
            return;
        // The notice leaves the prompt the user is about to type in uncovered.
        auto *shownNotice = w.screen->findChild<QLabel *>(QStringLiteral("BottomNotice"), Qt::FindDirectChildrenOnly);
        QVERIFY(shownNotice && shownNotice->isVisible());
        // The composer is a child of the work area and the notice a direct child of the screen, so
        // their geometries have different origins. The composer's rectangle is mapped into the
        // screen before the two are compared.
        const QRect composerArea(composer->mapTo(w.screen.get(), QPoint(0, 0)), composer->size());
        QVERIFY(!shownNotice->geometry().intersects(composerArea));
        // No overlap alone would also allow a notice below or beside the composer; this asks for
        // it above. QRect::bottom() is the last row inside, so a notice at y 600 and 40 high has
        // its bottom at 639 and may touch a composer that starts at 640.
        QVERIFY(shownNotice->geometry().bottom() < composerArea.top());
    }

    // Index 0 is the current project. Deleting another one leaves Alpha current; deleting Alpha
    // hands over to the next in the list, whose title has markup so that the top bar is checked
    // with it too.
    void deleteProject_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("current");
        QTest::newRow("not current") << 1 << "Alpha";
        QTest::newRow("current") << 0 << "Beta <b>2</b>";
    }

    // The plain notice quotes the title as typed; the top bar follows the current project.
    void deleteProject()
    {
        QFETCH(int, index);
        QFETCH(QString, current);
        Workspace w({"Alpha", "Beta <b>2</b>", "Gamma"});
        // The generation belongs to Alpha alone, so after the deletion the work area tells which
        // project's feed is loaded.
        w.storeGeneration(w.controller()->currentProject()->id, QStringLiteral("1700000005001"));
        // A copy and not a reference: the deletion changes the controller's list, and the title is
        // still needed for the expected notice.
        const ProjectItem target = w.controller()->projectItems().at(index);
        AwaitTask::run(w.screen->_handleDelete(target));
        QCOMPARE(w.controller()->currentProject()->title, current);
        QCOMPARE(w.screen->topBar()->inputs().subtitle, current);
        QCOMPARE(w.notice(), QStringLiteral("Deleted \"") + target.title + QStringLiteral("\"."));
        QCOMPARE(w.noticeIcon(), QString());
        auto *label = w.screen->window()->findChild<QLabel *>(QStringLiteral("BottomNotice"));
        QVERIFY(label);
        // A QLabel left on its default format may take a title such as "Beta <b>2</b>" for rich
        // text and show a bold 2. Plain text keeps the tags visible as typed.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // With index 0 Alpha goes together with its generation, and Beta has none, so the empty
        // state shows. With index 1 Alpha stays current and keeps its feed.
        QCOMPARE(w.screen->workArea(), index == 0 ? Area::emptyState : Area::feed);
    }

    void deleteLastLeavesUntitled()
    {
        // Deleting the last project makes a new one in its place, so the count stays 1 and there
        // is still a current project. The notice names the deleted one, not its successor.
        Workspace w({"Solo"});
        AwaitTask::run(w.screen->_handleDelete(w.controller()->projectItems().first()));
        QCOMPARE(w.controller()->projectItems().size(), 1);
        QCOMPARE(w.controller()->currentProject()->title, QStringLiteral("Untitled Project 1"));
        QCOMPARE(w.screen->topBar()->inputs().subtitle, QStringLiteral("Untitled Project 1"));
        QCOMPARE(w.notice(), QStringLiteral("Deleted \"Solo\"."));
    }

    // Rename and pin reach the side panel and the top bar; the current project stays.
    void renameAndPin()
    {
        Workspace w({"Alpha", "Beta"});
        // The id is kept because both steps change what could otherwise identify the project:
        // pinning changes its place in the list, renaming its title.
        const QString current = w.controller()->currentProject()->id;
        const ProjectItem beta = w.controller()->projectItems().at(1);
        AwaitTask::run(w.screen->_handleTogglePin(beta));
        // Alpha is the newer of the two, so Beta can come first only through its pin. The current
        // project must not follow the new order.
        QCOMPARE(w.controller()->projectItems().first().id, beta.id);
        QVERIFY(w.controller()->projectItems().first().isPinned);
        QCOMPARE(w.controller()->currentProject()->id, current);
        QCOMPARE(w.screen->topBar()->inputs().subtitle, QStringLiteral("Alpha"));
        AwaitTask::run(w.screen->_handleRename(current, QStringLiteral("Harbour")));
        QCOMPARE(w.controller()->currentProject()->id, current);
        QCOMPARE(w.screen->topBar()->inputs().subtitle, QStringLiteral("Harbour"));
    }

    // The side panel's handlers run without being awaited and keep failures inside.
    void sidebarHandlersContainFailures()
    {
        Workspace w({"Alpha"});
        QSqlQuery query(w.f.database->db());
        // The trigger makes SQLite refuse every insert into projects with an error, while the rows
        // already there stay readable. That makes creating a project fail in the database itself,
        // with no special path in the code under test.
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON projects "
                                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
        // The callback starts the work and returns, so nobody waits for it or could catch an error
        // from it. The handler has to keep the failure to itself and leave the project count, the
        // tab and the notice as they were.
        w.screen->sidebar()->callbacks().onCreateNewImageProject();
        QCoreApplication::processEvents();
        QCOMPARE(w.controller()->projectItems().size(), 1);
        QCOMPARE(w.controller()->selectedTab(), SidebarTab::history);
        QCOMPARE(w.notice(), QString());
        // The same call with the trigger gone must work. That shows the trigger was the cause of
        // the first result, and that a failure leaves the handler usable.
        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
        w.screen->sidebar()->callbacks().onCreateNewImageProject();
        // The tab is awaited because the callback is not; the new project is number 2, as the
        // refused one left no row behind.
        QTRY_COMPARE(w.controller()->selectedTab(), SidebarTab::image);
        QCOMPARE(w.controller()->projectItems().size(), 2);
        QCOMPARE(w.notice(), QStringLiteral("Started fresh Image Project: \"Image Project 2\""));
    }

    // Normal tab changes keep the composer and its text; the library tab drops it, and it
    // comes back fresh on close (history).
    void libraryTab()
    {
        Workspace w({"Alpha"});
        // Followed through the whole test: it must be the same object after the image and video
        // tabs, and gone after the library tab.
        QPointer<PromptInputBar> first = w.screen->composer();
        w.composer()->setPromptText(QStringLiteral("typed"));
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::image);
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::video);
        QCOMPARE(w.screen->composer(), first.data());
        QCOMPARE(w.composer()->promptText(), QStringLiteral("typed"));
        QCOMPARE(w.composer()->studioTab(), ComposerState::StudioTab(QStringLiteral("video")));

        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::library);
        QTRY_VERIFY(w.screen->libraryScreen() && w.screen->libraryScreen()->isVisible());
        // The screen gives its composer up at once, but the widget itself is deleted later, hence
        // the plain check here and the waiting one on the pointer below.
        QVERIFY(!w.screen->composer());
        QTRY_VERIFY(!first);
        w.screen->libraryScreen()->onClose();
        QCOMPARE(w.controller()->selectedTab(), SidebarTab::history);
        QVERIFY(w.screen->composer());
        // An empty prompt shows that this is a new composer: the first one held "typed" until it
        // was dropped.
        QCOMPARE(w.composer()->promptText(), QString());
        QCOMPARE(w.screen->workArea(), Area::emptyState);
    }

    // The library page is made and readied in turns behind what the work area shows (the
    // feed or the empty state, under the composer), which stays whole until it shows laid
    // out; another tab chosen meanwhile calls it off.
    void libraryReadiedBehindTheWorkArea()
    {
        Workspace w({"Alpha"});
        QPointer<PromptInputBar> composer = w.screen->composer();
        // What the work area shows before the change, here the empty state text. It is the widget
        // that has to stay visible until the library replaces it.
        QWidget *before = w.shown();
        QVERIFY(before && before->isVisible());
        w.controller()->setSelectedTab(SidebarTab::library);
        // Choosing the tab only starts the work; not even the page object exists before the event
        // loop runs again.
        QVERIFY(!w.screen->findChild<MyLibraryScreen *>());
        int turns = 0;
        // The condition is looked at between turns of the event loop. It ends the wait when the
        // library page is visible, and also as soon as the old content or the composer is no
        // longer shown before that.
        QVERIFY(TurnByTurn::until([&] {
            if (w.screen->libraryScreen() && w.screen->libraryScreen()->isVisible())
                return true;
            ++turns;
            return !(before->isVisible() && composer && composer->isVisible());
        }));
        // More than one turn must pass with the old content still up; a page made and shown in a
        // single go would block the window for all that time.
        QVERIFY(turns > 1);
        QVERIFY(!before->isVisible());
        // The style has been applied and the page has the size of the work area by the time it is
        // visible, so it does not show unstyled or jump to its size.
        QVERIFY(w.screen->libraryScreen()->testAttribute(Qt::WA_WState_Polished));
        QCOMPARE(w.screen->libraryScreen()->size(), w.screen->workAreaWidget()->size());
        QTRY_VERIFY(!composer);

        // The second half begins from a clean studio: the shown library has to be gone and a
        // composer back before the tab is chosen again.
        w.controller()->setSelectedTab(SidebarTab::history);
        QTRY_VERIFY(!w.screen->libraryScreen() && w.screen->composer());
        w.controller()->setSelectedTab(SidebarTab::library);
        // Stops in the turn where the page exists but is not yet shown, which is the moment to
        // call it off.
        QVERIFY(TurnByTurn::until([&] { return bool(w.screen->libraryScreen()); }));
        QPointer<MyLibraryScreen> called = w.screen->libraryScreen();
        QVERIFY(!called->isVisible());
        w.controller()->setSelectedTab(SidebarTab::image);
        QTRY_VERIFY(!called);
        QTest::qWait(50); // deliberate: the dropped readying shows nothing later
        QVERIFY(!w.screen->findChild<MyLibraryScreen *>());
        QVERIFY(w.screen->composer() && w.screen->composer()->isVisible());
    }

    // The side panel that the return replaces is cut from the services and the workspace
    // and goes in turns, a page a turn, never whole in one event; a download's progress
    // and a restyle meanwhile reach nothing of it.
    void replacedPanelGoesInParts()
    {
        Workspace w({"Alpha"});
        const QPointer<AppSidebar> panel = w.screen->sidebar();
        // Both the image and the history page are visited first, because a page is made when it is
        // needed. With a single page there would be nothing to take apart in steps.
        w.controller()->setSelectedTab(SidebarTab::image);
        QTRY_VERIFY(panel->imagePanel() && panel->imagePanel()->isVisible());
        w.controller()->setSelectedTab(SidebarTab::history);
        QTRY_COMPARE(panel->currentContent(), panel->historyPanel());
        // Each pointer turns null when its page is deleted, which makes the progress of the
        // removal countable.
        const QList<QPointer<QWidget>> pages = {panel->imagePanel(), panel->historyPanel()};
        panel->callbacks().onOpenCloud();
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        auto *back = w.screen->cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        QVERIFY(back);
        back->click();
        // Right after the click the screen has a new side panel, while the old one is still alive
        // but hidden and with its callbacks emptied, so nothing it does can reach the workspace
        // any more.
        QVERIFY(panel && w.screen->sidebar() != panel);
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->callbacks().onTabChanged && !panel->callbacks().onOpenCloud);
        // Counts the pages that still exist: 2 at the start, 0 when both are deleted.
        const auto left = [&] {
            return std::count_if(pages.begin(), pages.end(), [](const auto &p) { return !p.isNull(); });
        };
        qsizetype fewest = left();
        bool partly = false;
        // Runs until the panel itself is gone. partly turns true only if a turn ended with the
        // panel alive and fewer than two pages left. A removal that goes 2, 1, panel gone passes;
        // one that deletes everything in a single event is first seen with the panel already null,
        // and partly stays false.
        QVERIFY(TurnByTurn::until([&] {
            if (!panel)
                return true;
            // A download's progress and a style change are sent in every turn, so they also arrive
            // while the panel is half taken apart. A page that still listened, or a panel that
            // still reached for a deleted page, would be hit here.
            emit w.f.downloads->globalProgress(ModelDownloadProgress{});
            QEvent restyle(QEvent::StyleChange);
            QCoreApplication::sendEvent(panel, &restyle);
            fewest = std::min(fewest, left());
            partly = partly || fewest < pages.size();
            return false;
        }));
        QVERIFY(partly);
        QTRY_VERIFY(w.screen->sidebar()->isVisible());
    }

    // Back from the cloud tab, the keyboard focus that was on the cloud screen (Return to
    // Studio pressed with the keyboard, or a rental turning ready while a cloud control
    // had it) lands on the composer's prompt; focus outside the cloud screen stays where
    // it is.
    void returnFromTheCloudPlacesTheFocus_data()
    {
        // focusOn is the object name of the widget that gets the focus, way says how the return is
        // brought about (a key press on it, or the controller's report that a rental is ready),
        // and onThePrompt tells whether the focus has to move.
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("onThePrompt");
        QTest::newRow("Return to Studio by keyboard") << "returnToStudio"
                                                      << "key" << true;
        QTest::newRow("a rental ready, a cloud control focused") << "refreshCatalog"
                                                                 << "ready" << true;
        QTest::newRow("the top bar focused") << "TopBarBuy"
                                             << "ready" << false;
    }

    void returnFromTheCloudPlacesTheFocus()
    {
        QFETCH(QString, focusOn);
        QFETCH(QString, way);
        QFETCH(bool, onThePrompt);
        Workspace w({"Alpha"});
        w.screen->activateWindow();
        // QApplication::focusWidget() gives nothing while the application has no active window, so
        // the focus checks need an active one first.
        QVERIFY(QTest::qWaitForWindowActive(w.screen.get()));
        w.screen->sidebar()->callbacks().onOpenCloud();
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        // Searched from the screen and not from the cloud screen, as the top bar's button lies
        // outside it.
        QWidget *focused = w.screen->findChild<QWidget *>(focusOn);
        QVERIFY(focused && focused->isVisible());
        focused->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        const QPointer<QWidget> panel = w.screen->sidebar();
        // The space key presses a focused button, so this row goes through the button the way a
        // keyboard user does; a click() would not depend on the focus.
        if (way == "key")
            QTest::keyClick(focused, Qt::Key_Space);
        else
            w.controller()->_handleCloudReady();
        // The return is complete when the cloud screen is given up and a different, visible side
        // panel has replaced the old one. Checking the focus earlier could catch it on its way.
        QTRY_VERIFY(!w.screen->cloudScreen() && w.screen->sidebar() != panel && w.screen->sidebar()->isVisible());
        QVERIFY(w.screen->composer());
        // The focused widget is expected only in the top bar row, where it outlives the return. In
        // the other rows it belongs to the cloud screen and goes with it.
        QWidget *expected = onThePrompt ? w.screen->composer()->inputRow()->promptField() : focused;
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }

    // Back from the cloud tab, the side panel and the galleries start afresh: built
    // again, with empty searches.
    void freshStudioAfterTheCloud()
    {
        Workspace w({"Alpha"});
        w.controller()->setSelectedTab(SidebarTab::image);
        QTRY_COMPARE(w.screen->workArea(), Area::imageGallery);
        QPointer<ImageTemplateGallery> gallery = w.screen->imageGallery();
        QVERIFY(gallery);
        auto *search = gallery->findChild<QLineEdit *>();
        QVERIFY(search);
        // A mark on the old gallery: the empty search field at the end proves that the gallery was
        // built again and not merely shown again.
        search->setText(QStringLiteral("neon"));
        QPointer<AppSidebar> panel = w.screen->sidebar();
        w.screen->sidebar()->callbacks().onOpenCloud();
        // The screen counts as showing the cloud from the moment it is asked to, although the
        // cloud screen becomes visible only some turns later.
        QVERIFY(w.screen->showsCloud());
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        auto *back = w.screen->cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        QVERIFY(back);
        back->click();
        // The return goes to the image tab at once. The widgets follow in later turns: the old
        // panel and gallery are deleted and a new gallery is made, in no order this test depends
        // on.
        QCOMPARE(w.screen->workArea(), Area::imageGallery);
        QTRY_VERIFY(!panel);
        QTRY_VERIFY(!gallery);
        QTRY_VERIFY(w.screen->imageGallery());
        QVERIFY(w.screen->imageGallery()->findChild<QLineEdit *>()->text().isEmpty());
        QTRY_VERIFY(w.screen->sidebar()->isVisible());
        // The new panel has to end up beside the work area, under the same parent; it must not
        // stay where it was prepared.
        QCOMPARE(w.screen->sidebar()->parentWidget(), w.screen->workAreaWidget()->parentWidget());
    }

    // While the cloud tab shows, the side panel of the return is made ahead, hidden; it
    // follows the projects meanwhile, and the return shows it, started anew.
    void sidePanelMadeAheadOfTheReturn()
    {
        Workspace w({"Alpha"});
        // Both waiting times are set to zero, the delay before work ahead starts and the quiet
        // time after input, so the hidden panel is made without the test having to sit them out.
        w.screen->workAhead()->startDelayMs = 0;
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        QPointer<AppSidebar> panel = w.screen->sidebar();
        // A search left in the old panel. It would hide Beta, so the new panel must not take it
        // over.
        panel->historyPanel()->searchField()->setText(QStringLiteral("alp"));
        panel->callbacks().onOpenCloud();
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        // Work ahead has run for more than one turn and has none left, so the hidden panel is
        // finished before it is looked for.
        QTRY_VERIFY(w.screen->workAhead()->turns() > 1 && !w.screen->workAhead()->hasWork());
        QList<AppSidebar *> panels = w.screen->findChildren<AppSidebar *>();
        QCOMPARE(panels.size(), 2);
        // Both panels are children of the screen, the old one and the one made ahead, and their
        // order is not relied on: whichever is not the old one is the new one.
        QPointer<AppSidebar> fresh = panels.at(0) == panel ? panels.at(1) : panels.at(0);
        QVERIFY(!fresh->isVisible());
        QVERIFY(fresh->historyPanel()->searchField()->text().isEmpty());

        // Written to the database directly and followed by a refresh, so the new row reaches the
        // hidden panel through the controller like any other change. The id is far from those the
        // Workspace hands out.
        ProjectItem beta;
        beta.id = QStringLiteral("1800000000000");
        beta.title = QStringLiteral("Beta");
        beta.createdAt = beta.updatedAt = QDateTime::currentDateTime();
        AwaitTask::run(w.f.database->insertProject(beta));
        AwaitTask::run(w.controller()->_refreshProjects());
        QVERIFY(fresh->historyPanel()->shownRows().contains(QStringLiteral("Beta")));
        QVERIFY(!fresh->isVisible());

        auto *back = w.screen->cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        QVERIFY(back);
        back->click();
        // The return must use the very panel made ahead; building another one would waste the work
        // and make the return slow.
        QCOMPARE(w.screen->sidebar(), fresh.data());
        QTRY_VERIFY(fresh->isVisible());
        QTRY_VERIFY(!panel);
        QCOMPARE(fresh->parentWidget(), w.screen->workAreaWidget()->parentWidget());
        QCOMPARE(fresh->selectedTab(), w.controller()->selectedTab());
        QVERIFY(fresh->historyPanel()->shownRows().contains(QStringLiteral("Alpha")));
        QVERIFY(fresh->historyPanel()->shownRows().contains(QStringLiteral("Beta")));
        // Waits for the layout: both widgets have the same parent, so their positions compare
        // directly, and the work area must begin no further left than the panel's last column.
        QTRY_VERIFY(w.screen->workAreaWidget()->x() >= fresh->geometry().right());
    }

    // The cloud screen is made and readied in turns of its own behind the studio, which
    // shows on whole (side panel, composer) until the cloud screen shows laid out and
    // polished, its views made in turns too; the return (below) readies the fresh studio, its side panel's image page
    // too, behind the cloud screen the same way, and the panel it replaces makes no page.
    void cloudReadiedBehindTheStudio()
    {
        Workspace w({"Alpha"});
        QPointer<AppSidebar> panel = w.screen->sidebar();
        QPointer<PromptInputBar> composer = w.screen->composer();
        panel->_selectTab(SidebarTab::cloud, false);
        QVERIFY(w.screen->showsCloud());
        // The tab's tile is selected and the screen counts as showing the cloud before any part of
        // the cloud screen exists, so the click is answered at once and the work comes after it.
        QVERIFY(!w.screen->findChild<CloudManagementScreen *>());
        QVERIFY(panel->tabTile(SidebarTab::cloud)->isSelected());
        int turns = 0;
        bool seenInParts = false;  // made, its views still to make
        bool readyToShow = false;  // in the turn before the show: made, polished, laid out
        qsizetype widgetsMade = 0; // by then
        // Looks at the hidden cloud screen after each turn. The flags are written only while it is
        // not visible, so when the wait ends they describe the last turn before it showed. The
        // wait also ends if the side panel or the composer disappears too early.
        QVERIFY(TurnByTurn::until([&] {
            CloudManagementScreen *readied = w.screen->cloudScreen();
            if (readied && readied->isVisible())
                return true;
            if (readied) {
                // Remembers whether there was ever a turn in which the screen existed with views
                // still missing, which is what being made in turns means.
                seenInParts |= !readied->isMade();
                // Collected anew in each turn, because the set of widgets grows while the views
                // are being made.
                const QList<QWidget *> inside = readied->findChildren<QWidget *>();
                widgetsMade = inside.size();
                // (One hidden is laid out when it shows.)
                readyToShow = readied->isMade() && std::all_of(inside.cbegin(), inside.cend(), [&](QWidget *widget) {
                                  // A widget counts as ready when its style is applied and no
                                  // resize event is still waiting for it. The second part is asked
                                  // only of widgets that will be visible once the screen shows;
                                  // isVisibleTo answers that while the screen itself is still
                                  // hidden.
                                  return widget->testAttribute(Qt::WA_WState_Polished)
                                         && (!widget->isVisibleTo(readied)
                                             || !widget->testAttribute(Qt::WA_PendingResizeEvent));
                              });
            }
            ++turns;
            return !(panel->isVisible() && composer && composer->isVisible());
        }));
        QVERIFY(turns > 1);
        // The turn it shows in only shows it: nothing of it is made, polished or laid out there.
        QVERIFY(seenInParts);
        QVERIFY(readyToShow);
        CloudManagementScreen *cloud = w.screen->cloudScreen();
        // The same number of widgets as in the turn before: showing the screen created none.
        QCOMPARE(cloud->findChildren<QWidget *>().size(), widgetsMade);
        QVERIFY(cloud && cloud->isVisible());
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY(!composer);
        auto *back = cloud->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        // The return button is checked as one concrete widget the user needs at once: styled and
        // with a real size.
        QVERIFY(back && back->testAttribute(Qt::WA_WState_Polished) && !back->geometry().isEmpty());
    }

    void returnReadiedBehindTheCloud()
    {
        Workspace w({"Alpha"});
        QPointer<AppSidebar> panel = w.screen->sidebar();
        panel->_selectTab(SidebarTab::cloud, false);
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        auto *back = w.screen->cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        QVERIFY(back);
        // Kept separately because the screen's own cloudScreen() lets go of it on the return,
        // while the widget stays visible until the studio is ready.
        const QPointer<CloudManagementScreen> shownCloud(w.screen->cloudScreen());
        back->click();
        QCOMPARE(w.controller()->selectedTab(), SidebarTab::image);
        QPointer<AppSidebar> fresh = w.screen->sidebar();
        QVERIFY(fresh != panel);
        // The old panel may still be there, but it must not build an image page for the new tab,
        // as it is about to be deleted.
        QVERIFY(!panel || !panel->imagePanel());
        // If the new panel's image page exists this early, it has to be still in the making; a
        // finished page would mean it was built inside the click.
        QVERIFY(!fresh->imagePanel() || fresh->readiesPage());
        int turns = 0;
        // Waits for the new side panel to show. Until then the cloud screen has to stay visible,
        // so there is no turn in which the window has neither.
        QVERIFY(TurnByTurn::until([&] {
            if (fresh->isVisible())
                return true;
            ++turns;
            return !(shownCloud && shownCloud->isVisible());
        }));
        QVERIFY(turns > 1);
        // It shows whole, in the turn it shows: the composer placed, the template gallery
        // with its cards in view built and placed.
        QVERIFY(w.screen->composer() && !w.screen->composer()->geometry().isEmpty());
        QCOMPARE(w.screen->workArea(), HomeScreen::WorkArea::imageGallery);
        TemplateGrid *grid = w.screen->imageGallery()->grid();
        QVERIFY(grid->isVisible() && !grid->builtIndices().isEmpty());
        // The grid builds cards only for what is in view, so the check goes over the built ones.
        // The line above makes sure there is at least one; otherwise the loop would pass without
        // checking anything.
        for (int index : grid->builtIndices())
            QVERIFY(grid->builtCard(index)->isVisible() && !grid->builtCard(index)->geometry().isEmpty());
        QVERIFY(fresh->imagePanel() && fresh->imagePanel()->isBuilt());
        QCOMPARE(fresh->currentContent(), fresh->imagePanel());
        QVERIFY(!shownCloud || !shownCloud->isVisible());
        QVERIFY(!w.screen->cloudScreen());
        QVERIFY(w.screen->composer() && w.screen->composer()->isVisible());
        QTRY_VERIFY(!panel && !shownCloud);
    }

    // The return's show has a turn of its own: nothing of the studio is readied (drawn
    // ahead) in it. The window then paints the studio once, and the cloud screen it
    // covered is deleted only after that paint, in a later turn.
    void returnShowsAloneAndDeletesAfterThePaint_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Return to Studio") << true;
        QTest::newRow("a studio tab chosen") << false;
    }
    void returnShowsAloneAndDeletesAfterThePaint()
    {
        QFETCH(bool, byButton);
        Workspace w({"Alpha"});
        w.screen->sidebar()->_selectTab(SidebarTab::cloud, false);
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        const QPointer<CloudManagementScreen> cloud(w.screen->cloudScreen());
        // The common parent of the side panel and the work area, shown and hidden as one; its
        // visibility marks the turn of the return.
        QWidget *studio = w.screen->workAreaWidget()->parentWidget();
        // Paints of the studio drawn ahead (hidden) and on the window, and of the window
        // as a whole while the cloud screen lives.
        struct Paints : QObject
        {
            // An event filter that counts paint events. A widget that is drawn ahead gets its
            // paint event while hidden, so visibility tells the two kinds apart.
            QWidget *studio = nullptr;
            QPointer<CloudManagementScreen> cloud;
            int ahead = 0;
            int onWindow = 0;
            // Counts paints of the studio's full area that happen while the cloud screen still
            // exists. The test expects exactly one.
            int wholeBeforeDeletion = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // An application-wide filter sees events for objects of every kind, so the type is
                // checked before the cast to QWidget below.
                if (event->type() != QEvent::Paint || !watched->isWidgetType())
                    return false;
                auto *widget = static_cast<QWidget *>(watched);
                // Paints outside the studio, such as those of the cloud screen or the top bar, are
                // not counted.
                if (widget != studio && !studio->isAncestorOf(widget))
                    return false;
                (widget->isVisible() ? onWindow : ahead)++;
                if (widget == studio && cloud && static_cast<QPaintEvent *>(event)->rect() == studio->rect())
                    ++wholeBeforeDeletion;
                // False in every case: the filter only counts, and the events must still reach
                // their widgets.
                return false;
            }
        } paints;
        paints.studio = studio;
        paints.cloud = cloud;
        // Installed on the application and not on the studio, because a filter on one widget would
        // miss the paints of its children. If a check fails before it is removed, the QObject
        // destructor unhooks it.
        qApp->installEventFilter(&paints);
        if (byButton)
            cloud->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"))->click();
        else
            w.controller()->setSelectedTab(SidebarTab::image);
        int aheadBefore = 0;
        // Visibility is tested before the count is copied, so aheadBefore is the count at the end
        // of the last turn before the show. If the turns end with 3 and 7 paints and the studio
        // shows in the next one, it is 7, and the count must still be 7 afterwards.
        QVERIFY(TurnByTurn::until([&] {
            if (studio->isVisible())
                return true;
            aheadBefore = paints.ahead;
            return false;
        }));
        // Without this the comparison below would also hold if nothing were ever drawn ahead.
        QVERIFY(aheadBefore > 0);
        // The turn it showed in drew nothing ahead, and the cloud screen is still there, hidden.
        QCOMPARE(paints.ahead, aheadBefore);
        QVERIFY(cloud && !cloud->isVisible());
        QVERIFY(!w.screen->cloudScreen());
        // The deletion is awaited before the counts are read, so the paints that came before it
        // are all in.
        QTRY_VERIFY(!cloud);
        qApp->removeEventFilter(&paints);
        QCOMPARE(paints.wholeBeforeDeletion, 1);
        QVERIFY(paints.onWindow > 0);
    }

    // From the library straight to the cloud tab: the library shows on, whole, every turn the
    // cloud screen is readied, and goes once the cloud screen shows; the library chosen again
    // meanwhile calls the cloud screen off and the same library shows on.
    void libraryShowsUntilTheCloudShows_data()
    {
        QTest::addColumn<bool>("calledOff");
        QTest::newRow("the cloud screen shows") << false;
        QTest::newRow("the library chosen again meanwhile") << true;
    }
    void libraryShowsUntilTheCloudShows()
    {
        QFETCH(bool, calledOff);
        Workspace w({"Alpha"});
        QPointer<AppSidebar> panel = w.screen->sidebar();
        w.controller()->setSelectedTab(SidebarTab::library);
        QTRY_VERIFY(w.screen->libraryScreen() && w.screen->libraryScreen()->isVisible());
        QPointer<MyLibraryScreen> library = w.screen->libraryScreen();
        panel->_selectTab(SidebarTab::cloud, false);
        QVERIFY(w.screen->showsCloud());
        int turns = 0;
        // Collects a message when the library is missing too early, with the turn and whether it
        // was hidden or deleted, so a failure says when it happened.
        QStringList lost;
        QVERIFY(TurnByTurn::until([&] {
            if (w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible())
                return true;
            if (!library || !library->isVisible())
                lost << QStringLiteral("turn %1: the library is %2").arg(turns).arg(library ? "hidden" : "gone");
            // The called-off row stops here, after at least one turn and with the cloud screen
            // made but not visible, so that the test can choose the library again in the middle of
            // the work.
            if (calledOff && w.screen->cloudScreen() && turns > 0)
                return true;
            ++turns;
            return !lost.isEmpty();
        }));
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1String("; "))));
        // Only the row that runs to the end can ask for several turns; the other one leaves the
        // wait early on purpose.
        QVERIFY(turns > 1 || calledOff);
        if (calledOff) {
            QPointer<CloudManagementScreen> cloud = w.screen->cloudScreen();
            QVERIFY(cloud && !cloud->isVisible());
            // Back to the tab the user came from. The cloud screen must be deleted, and the
            // library has to be the same object, still visible, and not one built again.
            panel->_selectTab(SidebarTab::library, false);
            QTRY_VERIFY(!cloud);
            QCOMPARE(w.screen->libraryScreen(), library.data());
            QVERIFY(library->isVisible());
            QTest::qWait(50); // deliberate: the dropped readying shows nothing later
            QVERIFY(!w.screen->findChild<CloudManagementScreen *>());
            QVERIFY(library && library->isVisible());
            return;
        }
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY(!library);
        QVERIFY(!w.screen->composer());
    }

    // Another tab chosen while the cloud screen is readied: it never shows and goes, the
    // studio stays as it was; and the screen gone meanwhile leaves nothing running.
    void cloudScreenCalledOffWhileReadied()
    {
        {
            // Each case has a block of its own, so the first Workspace and its services are gone
            // before the second is built.
            Workspace w({"Alpha"});
            QPointer<AppSidebar> panel = w.screen->sidebar();
            QPointer<PromptInputBar> composer = w.screen->composer();
            panel->_selectTab(SidebarTab::cloud, false);
            // Stops as soon as the cloud screen exists. It is still hidden then, which is when
            // another tab has to be able to stop it.
            QVERIFY(TurnByTurn::until([&] { return bool(w.screen->cloudScreen()); }));
            QPointer<CloudManagementScreen> cloud = w.screen->cloudScreen();
            QVERIFY(!cloud->isVisible());
            panel->_selectTab(SidebarTab::video, false);
            QTRY_VERIFY(!cloud);
            // The studio was never replaced, so the side panel is the same one and the composer is
            // kept too; it only follows the newly chosen tab.
            QCOMPARE(w.screen->sidebar(), panel.data());
            QVERIFY(!w.screen->showsCloud() && !w.screen->cloudScreen());
            QVERIFY(panel->isVisible() && composer && composer->isVisible());
            QCOMPARE(w.composer()->studioTab(), ComposerState::StudioTab(QStringLiteral("video")));
            QTest::qWait(50); // deliberate: the dropped readying shows nothing later
            QVERIFY(!w.screen->findChild<CloudManagementScreen *>());
            QVERIFY(panel->isVisible());
        }
        {
            Workspace w({"Alpha"});
            w.screen->sidebar()->_selectTab(SidebarTab::cloud, false);
            // Destroys the screen right after the cloud tab was chosen, with the work for it just
            // begun. From here on the Workspace's accessors must not be used.
            w.screen.reset();
            QTest::qWait(50); // deliberate: no piece runs for the gone screen
        }
    }

    // The cloud tab: the cloud screen alone, the cloud pill selected, the address and
    // the stored mode untouched; "Return to Studio" forces cloud and shows image with a
    // fresh composer.
    void cloudTab()
    {
        Workspace w({"Alpha"});
        QPointer<PromptInputBar> first = w.screen->composer();
        // The engine address before the visit. Opening the cloud tab must not change it, and
        // neither may the return, as no cloud instance is running.
        const QString address = w.f.address->baseUrl();
        w.screen->sidebar()->callbacks().onOpenCloud();
        QVERIFY(w.screen->showsCloud());
        QTRY_VERIFY(w.screen->cloudScreen() && w.screen->cloudScreen()->isVisible());
        QVERIFY(!w.screen->sidebar()->isVisible());
        QVERIFY(!w.screen->composer());
        QCOMPARE(w.screen->topBar()->inputs().executionMode, StudioExecutionMode::cloud);
        QCOMPARE(w.f.address->baseUrl(), address);
        // Nothing is stored under the execution mode yet: the top bar shows the cloud pill because
        // of the tab alone. The return below is what stores the choice.
        QVERIFY(!AwaitTask::run(w.f.database->getSetting(HomeController::executionModeSetting)));

        auto *back = w.screen->cloudScreen()->findChild<QAbstractButton *>(QStringLiteral("returnToStudio"));
        QVERIFY(back);
        QPointer<CloudManagementScreen> cloud = w.screen->cloudScreen();
        back->click();
        QCOMPARE(w.controller()->selectedTab(), SidebarTab::image);
        QCOMPARE(w.controller()->executionMode(), StudioExecutionMode::cloud);
        QVERIFY(!w.screen->showsCloud());
        QTRY_VERIFY(w.screen->composer());
        // The first composer may be deleted by now, in which case its pointer is null; the line
        // above has already made sure that the new one is not.
        QVERIFY(w.screen->composer() != first.data());
        QCOMPARE(w.composer()->studioTab(), ComposerState::StudioTab(QStringLiteral("image")));
        QCOMPARE(w.screen->workArea(), Area::imageGallery);
        QTRY_VERIFY(w.screen->sidebar()->isVisible());
        QTRY_VERIFY(!cloud);
        QCOMPARE(w.f.address->baseUrl(), address); // no instance: the local engine stays
        // The mode is written in the background, so the setting is read again until it appears.
        // The comparison with an optional holds only if a value is there and it is "cloud".
        QTRY_COMPARE(AwaitTask::run(w.f.database->getSetting(HomeController::executionModeSetting)),
                     std::optional<QString>(QStringLiteral("cloud")));
    }

    void composerGeometry_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide") << 1600;
        QTest::newRow("narrow") << 700;
    }

    // Bottom centre of the work area, at most 760 wide, 20 from the edges.
    void composerGeometry()
    {
        QFETCH(int, windowWidth);
        Workspace w({"Alpha"});
        w.screen->resize(windowWidth, 800);
        QWidget *area = w.screen->workAreaWidget();
        // The resize takes effect over the layout, so the test waits until the work area has taken
        // all the width beside the side panel before it measures.
        QTRY_VERIFY(area->width() >= windowWidth - w.screen->sidebar()->width());
        PromptInputBar *composer = w.screen->composer();
        // The width is the smaller of 760 and the work area less 20 on each side. An area of 1300
        // gives 760; in the 700 wide window the area is at most 700, so the composer cannot exceed
        // 660 and the margin decides.
        QTRY_COMPARE(composer->width(), std::min(760, area->width() - 40));
        QCOMPARE(composer->geometry().center().x(), area->rect().center().x());
        // The extra 1 is there because QRect::bottom() is the last row inside. A composer at y 600
        // and 80 high in an area 700 high has its bottom at 679, and 700 - 679 - 1 = 20.
        QCOMPARE(area->height() - composer->geometry().bottom() - 1, 20);
        QCOMPARE(composer->parentWidget(), area);
    }

    // The settings barrier lies over the whole window, the floating composer included,
    // also after the composer was placed again (a resize, a new layout).
    void settingsBarrierCoversTheComposer()
    {
        Workspace w({"Alpha"});
        PromptInputBar *composer = w.screen->composer();
        QVERIFY(composer);
        QPointer<SettingsDialog> dialog = w.screen->sidebar()->_openSettingsDialog(0);
        QVERIFY(dialog);
        // Asks which widget lies on top at a point of the composer. The point is mapped into the
        // screen first, since childAt expects the screen's own coordinates. If the composer were
        // raised above the barrier, a part of the composer would be found here.
        auto coveredAt = [&](QPoint local) {
            const QPoint inScreen = composer->mapTo(w.screen.get(), local);
            QWidget *top = w.screen->childAt(inScreen);
            return top && top->objectName() == QLatin1String("sidebarSettingsBarrier");
        };
        QTRY_VERIFY(coveredAt(composer->rect().center()));
        // A new size makes the screen place the composer again, which is when it could come to lie
        // above the barrier. The wait on its width makes sure that this has happened before the
        // check.
        w.screen->resize(1300, 820);
        QTRY_COMPARE(composer->width(), std::min(760, w.screen->workAreaWidget()->width() - 40));
        QVERIFY(coveredAt(composer->rect().center()));
        // A point near the corner as well, so that a barrier covering only the middle does not
        // pass.
        QVERIFY(coveredAt(QPoint(4, 4)));
        dialog->reject();
    }

    void modelNotices_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("notice");
        QTest::newRow("image") << "image"
                               << "SDXL Base 1.0"
                               << "Active Image Model: SDXL Base 1.0";
        QTest::newRow("video") << "video"
                               << "Wan 2.1 T2V 1.3B"
                               << "Active Video Model: Wan 2.1 T2V 1.3B";
        QTest::newRow("enhancer") << "enhancer"
                                  << "Real-ESRGAN x4plus"
                                  << "Active Enhancer Model: Real-ESRGAN x4plus";
    }

    void modelNotices()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        QFETCH(QString, notice);
        Workspace w({"Alpha"});
        AppSidebar *sidebar = w.screen->sidebar();
        if (kind == QLatin1String("image"))
            sidebar->callbacks().onImageModelSelected(model);
        else if (kind == QLatin1String("video"))
            sidebar->callbacks().onVideoModelSelected(model);
        else
            sidebar->callbacks().onEnhancerModelSelected(model);
        // The composer takes the model within the callback itself, so nothing is awaited here.
        QCOMPARE(w.composer()->selectedModel(), model);
        QCOMPARE(w.notice(), notice);
        // Checks only that there is an icon; which one is left open.
        QVERIFY(!w.noticeIcon().isEmpty());
    }

    // Selecting the image tab shows the gallery; a template hides it; the tab again shows
    // it again while the feed is empty.
    void templateUseHidesTheGallery()
    {
        Workspace w({"Alpha"});
        // Goes through the side panel's callback and not through setSelectedTab, because bringing
        // a dismissed gallery back belongs to the user choosing the tab.
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::image);
        QCOMPARE(w.screen->workArea(), Area::imageGallery);
        QPointer<ImageTemplateGallery> gallery = w.screen->imageGallery();
        w.screen->imageGallery()->onUseTemplate(imageTemplate(QStringLiteral("SDXL Base 1.0")));
        QCOMPARE(w.screen->workArea(), Area::emptyState);
        QCOMPARE(w.notice(), QStringLiteral("Loaded \"Neon <i>Alley</i>\" (CFG: 6.5, Steps: 27, Strength: 0.4). "
                                            "Ready to generate!"));
        QCOMPARE(w.noticeIcon(), QStringLiteral("auto_awesome"));
        // The image tab is already selected. Choosing it again must still count and undo the
        // dismissal made by the template.
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::image);
        QCOMPARE(w.screen->workArea(), Area::imageGallery);
        QCOMPARE(w.screen->imageGallery(), gallery.data()); // kept, with its search
        // Leaves the gallery without a template: the same empty state, and the tab does not
        // change.
        w.screen->imageGallery()->onBackToCreations();
        QCOMPARE(w.screen->workArea(), Area::emptyState);
        QCOMPARE(w.controller()->selectedTab(), SidebarTab::image);
    }

    // However a template is loaded (its card's "Use Template" by keyboard, the side
    // panel, a new project from it), the keyboard focus is then in the composer's prompt,
    // not on the feed or nowhere.
    void templateFocusesThePrompt_data()
    {
        // Four ways to load a template that must end with the focus in the same place. The first
        // is the hard one, as the button that has the focus disappears with the gallery.
        QTest::addColumn<QString>("way");
        QTest::newRow("Use Template by keyboard") << "card";
        QTest::newRow("video template from the side panel") << "side panel";
        QTest::newRow("image project from a template") << "image project";
        QTest::newRow("video project from a template") << "video project";
    }
    void templateFocusesThePrompt()
    {
        QFETCH(QString, way);
        Workspace w({"Alpha"});
        w.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.screen.get()));
        if (way == "card") {
            w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::image);
            QPushButton *use = nullptr;
            // Takes the first visible button with this accessible name; any card will do, since
            // the test looks at the focus and not at the template that was loaded.
            for (QPushButton *b : w.screen->imageGallery()->findChildren<QPushButton *>())
                if (b->accessibleName() == QLatin1String("Use Template") && b->isVisible() && !use)
                    use = b;
            QVERIFY(use);
            use->setFocus(Qt::TabFocusReason);
            QTest::keyClick(use, Qt::Key_Space);
        } else if (way == "side panel") {
            // This template needs an attachment, so the focus has to go to the prompt even when
            // the notice asks for an image first.
            w.screen->sidebar()->callbacks().onVideoTemplateSelected(videoTemplate(QStringLiteral("Wan 2.1 I2V 14B")));
        } else if (way == "image project") {
            AwaitTask::run(
                w.screen->_handleStartImageProjectWithTemplate(imageTemplate(QStringLiteral("SDXL Base 1.0"))));
        } else {
            AwaitTask::run(
                w.screen->_handleStartProjectWithTemplate(videoTemplate(QStringLiteral("Wan 2.1 T2V 1.3B"))));
        }
        // Shows that the template really was loaded in the way chosen above, before the focus is
        // judged.
        QVERIFY(w.controller()->templatesDismissed());
        // The window's focus (offscreen, a toast that shows takes the activation, which a
        // real X server leaves with the window).
        QTRY_COMPARE(w.screen->focusWidget(), w.screen->composer()->inputRow()->promptField());
    }

    void videoTemplateFromSidePanel()
    {
        Workspace w({"Alpha"});
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::video);
        QCOMPARE(w.screen->workArea(), Area::videoGallery);
        const VideoTemplate t = videoTemplate(QStringLiteral("Wan 2.1 I2V 14B"));
        // Passed straight to the callback, as if picked in the panel. The gallery in the work area
        // has to give way just as when one of its own cards is used.
        w.screen->sidebar()->callbacks().onVideoTemplateSelected(t);
        QVERIFY(w.controller()->templatesDismissed());
        QCOMPARE(w.screen->workArea(), Area::emptyState);
        QCOMPARE(w.notice(), QStringLiteral("Loaded \"Tide\". ") + t.attachmentGuidance());
        // Choosing the tab again brings the gallery back, so that its blank canvas action has
        // something to dismiss.
        w.screen->sidebar()->callbacks().onTabChanged(SidebarTab::video);
        w.screen->videoGallery()->onBlankCanvas();
        QVERIFY(w.controller()->templatesDismissed());
    }

    void projectFromTemplate_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("image") << false;
        QTest::newRow("video") << true;
    }

    // A project titled after the template, its tab with templates dismissed, "Created".
    void projectFromTemplate()
    {
        // Starts with one project, so the count of 2 at the end shows that the template made a
        // project of its own and did not load into Alpha.
        QFETCH(bool, video);
        Workspace w({"Alpha"});
        if (video) {
            const VideoTemplate t = videoTemplate(QStringLiteral("Wan 2.1 T2V 1.3B"));
            AwaitTask::run(w.screen->_handleStartProjectWithTemplate(t));
            QCOMPARE(w.controller()->currentProject()->title, t.title);
            QCOMPARE(w.controller()->selectedTab(), SidebarTab::video);
            QCOMPARE(w.notice(), QStringLiteral("Created \"Tide\" (CFG: 4.5, Steps: 33, Strength: 0.25). "
                                                "Ready to generate!"));
            QCOMPARE(w.noticeIcon(), QStringLiteral("movie"));
        } else {
            const ImageTemplate t = imageTemplate(QStringLiteral("SDXL Base 1.0"));
            // The engine lists the model, so the composer takes the template.
            QTRY_VERIFY(w.composer()->isModelAvailable(t.modelName));
            AwaitTask::run(w.screen->_handleStartImageProjectWithTemplate(t));
            QCOMPARE(w.controller()->currentProject()->title, t.title);
            QCOMPARE(w.controller()->selectedTab(), SidebarTab::image);
            // Only the beginning is compared; the full text is covered by templateNoticeTexts.
            QVERIFY(w.notice().startsWith(QStringLiteral("Created \"Neon <i>Alley</i>\" (CFG: 6.5")));
            QCOMPARE(w.noticeIcon(), QStringLiteral("auto_awesome"));
            QCOMPARE(w.composer()->promptText(), t.prompt);
        }
        QVERIFY(w.controller()->templatesDismissed());
        // The new project has no generations, and the dismissed templates keep the gallery away,
        // so the empty state is what remains.
        QCOMPARE(w.screen->workArea(), Area::emptyState);
        QCOMPARE(w.controller()->projectItems().size(), 2);
    }

    // One bar that takes each changed input in place; its callbacks reach the screen.
    void topBarFollowsItsInputs()
    {
        Workspace w({"Alpha"});
        // Compared with topBar() after the changes below: the bar must take new values in place,
        // because a rebuilt one would lose the focus and hover state it has.
        QPointer<TopBar> bar = w.screen->topBar();
        QCOMPARE(bar->inputs().title, QStringLiteral("HALVEX AI"));
        QCOMPARE(bar->inputs().subtitle, QStringLiteral("Alpha"));
        QCOMPARE(bar->inputs().credits, w.f.auth->currentUser() ? w.f.auth->currentUser()->credits : 0);
        QVERIFY(bar->inputs().isDark);
        emit w.f.auth->changed(); // nothing the bar shows changed
        QCOMPARE(w.screen->topBar(), bar.data());
        QVERIFY(w.f.auth->currentUser());
        // A copy of the current profile with only the credits changed, so whatever differs in the
        // bar afterwards comes from them.
        CloudUserProfile profile = *w.f.auth->currentUser();
        profile.credits += 250;
        w.f.auth->updateCachedUser(profile); // new credits: the same bar shows them
        QCOMPARE(w.screen->topBar()->inputs().credits, profile.credits);
        QCOMPARE(w.screen->topBar(), bar.data());

        bar->callbacks().onToggleSidebar();
        // The collapsed state has to reach three places: the controller, the side panel and the
        // bar's inputs, which also turn the button's tooltip into "Expand sidebar".
        QVERIFY(w.controller()->sidebarCollapsed());
        QVERIFY(w.screen->sidebar()->isCollapsed());
        QCOMPARE(w.screen->topBar(), bar.data());
        QVERIFY(w.screen->topBar()->inputs().isSidebarCollapsed);
        QCOMPARE(bar->sidebarButton()->toolTip(), QStringLiteral("Expand sidebar"));
        w.screen->sidebar()->callbacks().onExpand();
        QVERIFY(!w.controller()->sidebarCollapsed());
        QVERIFY(!w.screen->topBar()->inputs().isSidebarCollapsed);

        w.screen->setIsDark(false);
        QVERIFY(!w.screen->topBar()->inputs().isDark);
        w.screen->topBar()->callbacks().onToggleTheme();
        // Exactly one call, from the bar's button. setIsDark just before it must not report back,
        // or the count would be 2.
        QCOMPARE(w.toggles, 1);

        w.screen->topBar()->callbacks().onSetExecutionMode(StudioExecutionMode::cloud);
        QCOMPARE(w.controller()->executionMode(), StudioExecutionMode::cloud);
        QCOMPARE(w.screen->topBar()->inputs().executionMode, StudioExecutionMode::cloud);
        QVERIFY(bar->cloudPill()->isSelected() && !bar->localPill()->isSelected());
        // The expected text uses the bar's own number format, so the check is about the credits
        // reaching the pill and not about how they are grouped.
        QCOMPARE(bar->creditsPill()->text(), TopBar::_fmt(profile.credits) + QStringLiteral(" Credits"));
        QCOMPARE(w.screen->topBar(), bar.data());
    }

    void errorToastAndModelRefresh()
    {
        Workspace w({"Alpha"});
        emit w.controller()->errorToast(QStringLiteral("Cannot generate: no model"));
        QVERIFY(AppToast::current());
        bool found = false;
        // The toast may show its message in a plain label or in a clamped text, so both kinds of
        // child are searched and a match in either is enough.
        for (QLabel *label : AppToast::current()->findChildren<QLabel *>())
            found = found || label->text() == QStringLiteral("Cannot generate: no model");
        for (ClampedText *text : AppToast::current()->findChildren<ClampedText *>())
            found = found || text->text() == QStringLiteral("Cannot generate: no model");
        QVERIFY(found);

        // Waits for the first request for the models and clears the record after it; otherwise
        // that request would already satisfy the check after the refresh.
        QTRY_VERIFY(w.f.engine.count(QStringLiteral("/models/available")) > 0);
        w.f.engine.clearRequests();
        emit w.controller()->composerModelsRefreshRequested();
        QTRY_VERIFY(w.f.engine.count(QStringLiteral("/models/available")) > 0);
    }

    // The screen goes while the controller's work is under way: nothing is touched late.
    void goneScreenIsLeftAlone()
    {
        Workspace w({"Alpha"});
        QPointer<HomeController> controller = w.controller();
        // Two pieces of work are started through callbacks that nobody awaits, so both can still
        // be under way when the screen is destroyed two lines further down.
        w.screen->sidebar()->callbacks().onCreateNewVideoProject();
        w.screen->sidebar()->callbacks().onProjectSelected(w.controller()->currentProject()->id);
        w.screen.reset();
        // The controller goes with the screen at once. The wait after it gives the loop time to
        // run anything left over, which would then touch deleted objects or put up a notice.
        QVERIFY(!controller);
        QTest::qWait(50); // deliberate: no late notice
        QCOMPARE(BottomNotice::currentText(nullptr), QString());
    }

    void picturesInBothThemes()
    {
        // Skipped unless the variable names a folder, as it checks nothing and only saves pictures
        // to look at: two per theme, such as workspace-history-dark.png.
        if (qEnvironmentVariableIsEmpty("HALVEX_VIEW_SHOTS"))
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save pictures");
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        for (bool dark : {true, false}) {
            // Applied before the Workspace is built, so that the widgets are created with the
            // right theme from the start.
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            Workspace w({"Alpha"});
            w.screen->setIsDark(dark);
            QCoreApplication::processEvents();
            w.screen->grab().save(folder + QStringLiteral("/workspace-history-") + theme + QStringLiteral(".png"));
            w.controller()->setSelectedTab(SidebarTab::enhancer);
            // Creating a video project moves to the video tab and puts up its notice. Going back
            // to the enhancer tab afterwards gives a picture with the welcome card and a notice
            // together.
            AwaitTask::run(w.screen->_handleCreateNewVideoProject());
            w.controller()->setSelectedTab(SidebarTab::enhancer);
            QCoreApplication::processEvents();
            w.screen->grab().save(folder + QStringLiteral("/workspace-enhancer-") + theme + QStringLiteral(".png"));
        }
        // The theme belongs to the whole application and the loop ends on light, so dark is put
        // back for whatever runs next.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Provides the main function with a QApplication, which the widgets need, and runs the slots
// above. The moc file has to be included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
