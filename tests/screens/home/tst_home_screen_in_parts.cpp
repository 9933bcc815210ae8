// The workspace made in parts, as sign-in makes it: it ends with the same widgets, names
// and Tab order as one made whole (the side panel's content and the composer are made
// after its first frames); a screen that goes (a sign-out) or a session that
// comes back while parts are still to be made leaves nothing running; input in the first
// frames reaches the parts that show, and a tab chosen then decides the composer. Behind
// the sign-in screen, the workspace is readied hidden before it shows.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "fixtures/library_fixture.h"
#include "fixtures/workspace_fixture.h"
#include "loop/turn_slicer.h"
#include "support/turn_by_turn.h"
#include "screens/home/home_screen.h"
#include "screens/home/top_bar.h"
#include "screens/root/auth_gate.h"
#include "widgets/common/idle_work.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/history_panel.h"

Q_DECLARE_METATYPE(HomeScreen::Build)

namespace {

// A workspace screen on the fixture's services, in a window of its own, made as asked.
std::unique_ptr<HomeScreen> makeScreen(HomeScreen::Build build, bool show = true)
{
    auto screen = std::make_unique<HomeScreen>(
        true, [] {}, nullptr, StudioServices::current(), build);
    HomeController::Options options = screen->controller()->options();
    options.healthInterval = std::chrono::milliseconds(60000);
    screen->controller()->setOptions(options);
    screen->resize(1280, 800);
    if (show)
        screen->show();
    return screen;
}

QString described(QWidget *widget)
{
    return QStringLiteral("%1 %2 '%3'")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), widget->accessibleName());
}

// What a screen is made of: each widget's class, object name and accessible name, sorted.
QStringList madeOf(QWidget *root)
{
    QStringList parts;
    for (QWidget *widget : root->findChildren<QWidget *>())
        parts.append(described(widget));
    parts.sort();
    return parts;
}

// Where Tab stops inside `root`, in the order of the focus chain.
QStringList tabStops(QWidget *root)
{
    QStringList stops;
    for (QWidget *next = root->nextInFocusChain(); next != root; next = next->nextInFocusChain()) {
        if (root->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(root)
            && next->isEnabled())
            stops.append(described(next));
    }
    return stops;
}

// Whole, loaded, and the side panel's pages made ahead (they are made in idle turns a
// while after its first paint, whichever way the screen was made).
bool settled(HomeScreen *screen)
{
    const IdleWork *ahead = screen->sidebar()->workAhead();
    return screen->isWhole() && !screen->controller()->isLoading() && !TurnSlicer::instance()->hasWork(screen)
           && ahead->turns() > 0 && !ahead->hasWork() && !ahead->isStarted();
}

// A session whose status the test sets, as AuthGateSession reads it.
class Session : public QObject
{
    Q_OBJECT
public:
    AuthStatus current = AuthStatus::unauthenticated;
    void set(AuthStatus status)
    {
        current = status;
        emit changed();
    }
    AuthGateSession gateSession()
    {
        return {this, [this] { return current; }, [] { return []() -> QCoro::Task<void> { co_return; }(); }};
    }
signals:
    void changed();
};

} // namespace

class TestHomeScreenInParts : public QObject
{
    Q_OBJECT

private slots:
    void endsAsTheWholeScreen()
    {
        WorkspaceFixture f;
        // A project with bubbles, which the feed may make before the composer's turn.
        ProjectItem project;
        project.id = QStringLiteral("1700000000000");
        project.title = QStringLiteral("Lighthouses");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        AwaitTask::run(f.database->insertProject(project));
        for (int i = 1; i <= 3; ++i)
            storeFailedGeneration(*f.database, project.id, QString::number(1700000000000 + i));
        auto whole = makeScreen(HomeScreen::Build::now);
        QVERIFY(whole->isWhole());
        QTRY_VERIFY_WITH_TIMEOUT(settled(whole.get()), 10000);
        const QStringList expected = madeOf(whole.get());
        const QStringList expectedStops = tabStops(whole.get());
        QVERIFY(expectedStops.size() > 10);
        whole.reset();

        auto inParts = makeScreen(HomeScreen::Build::inParts);
        QSignalSpy madeSignal(inParts.get(), &HomeScreen::madeWhole);
        // The first frames go without the lower parts and the side panel's content; the
        // frame, the top bar, the side panel's frame and the feed are there.
        QVERIFY(!inParts->isWhole());
        QVERIFY(!inParts->composer());
        QVERIFY(inParts->topBar());
        QVERIFY(inParts->sidebar());
        QVERIFY(!inParts->sidebar()->isMade());
        QVERIFY(!inParts->sidebar()->historyPanel());
        QVERIFY(inParts->feed());
        // The newest bubbles come before the composer.
        QTRY_VERIFY_WITH_TIMEOUT(!inParts->feed()->builtBubbles().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(inParts.get()), 10000);
        QCOMPARE(madeSignal.count(), 1);
        QVERIFY(inParts->composer() && inParts->composer()->isVisible());
        QVERIFY(inParts->sidebar()->isMade() && inParts->sidebar()->historyPanel()->isVisible());
        const QStringList made = madeOf(inParts.get());
        const QStringList stops = tabStops(inParts.get());
        if (made != expected || stops != expectedStops) {
            for (const QString &part : expected)
                if (!made.contains(part))
                    qWarning("missing: %s", qPrintable(part));
            for (const QString &part : made)
                if (!expected.contains(part))
                    qWarning("more: %s", qPrintable(part));
            qWarning("stops:\n%s\nexpected:\n%s", qPrintable(stops.join('\n')), qPrintable(expectedStops.join('\n')));
        }
        QCOMPARE(made, expected);
        QCOMPARE(stops, expectedStops);
    }

    void composerFollowsATabChosenMeanwhile()
    {
        WorkspaceFixture f;
        auto screen = makeScreen(HomeScreen::Build::inParts);
        QVERIFY(!screen->composer());
        // A click on the cloud tab in the first frames: the cloud tab has no composer.
        screen->controller()->setSelectedTab(SidebarTab::cloud);
        QTRY_VERIFY_WITH_TIMEOUT(screen->isWhole(), 10000);
        QVERIFY(!screen->composer());
        // The return from the cloud makes it in a turn of its own.
        screen->controller()->setSelectedTab(SidebarTab::image);
        QTRY_VERIFY(screen->composer());
        QCOMPARE(screen->composer()->state()->studioTab(), ComposerState::StudioTab(QStringLiteral("image")));
    }

    void tabInTheFirstFramesReachesWhatShows()
    {
        WorkspaceFixture f;
        auto screen = makeScreen(HomeScreen::Build::inParts);
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QVERIFY(!screen->isWhole());
        // Tab keys before the composer is made stop on controls that show.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen.get(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY(screen->isAncestorOf(focus));
            QVERIFY(focus->isVisible());
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen->isWhole(), 10000);
        // Once made, the prompt is reached with Tab too.
        QLineEdit *prompt = screen->composer()->inputRow()->promptField();
        bool reached = false;
        for (int i = 0; i < 200 && !reached; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == prompt;
        }
        QVERIFY(reached);
    }

    void goneScreenLeavesNothingRunning()
    {
        WorkspaceFixture f;
        auto screen = makeScreen(HomeScreen::Build::inParts);
        QVERIFY(TurnSlicer::instance()->hasWork(screen.get()));
        const QPointer<HomeScreen> gone(screen.get());
        screen.reset();
        QVERIFY(!gone);
        QVERIFY(!TurnSlicer::instance()->hasWork(gone.data()));
        // The turns that would have made its parts pass without it.
        QTest::qWait(50); // deliberate: the slicer's turns run and find nothing of the gone screen
    }

    // The answer to a sign-in makes the workspace hidden: its polish and layout come in
    // turns of their own while the sign-in screen shows on, then the two trade places in
    // one turn. A sign-out meanwhile drops the workspace before it ever shows.
    void signInShowsTheWorkspaceOnceItsFrameIsReady_data()
    {
        QTest::addColumn<bool>("signedOutMeanwhile");
        QTest::newRow("signed in") << false;
        QTest::newRow("signed out before it shows") << true;
    }

    void signInShowsTheWorkspaceOnceItsFrameIsReady()
    {
        QFETCH(bool, signedOutMeanwhile);
        WorkspaceFixture f;
        Session session;
        QWidget window;
        window.resize(1280, 800);
        auto *gate = new AuthGate(true, {}, &window, session.gateSession());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<QWidget> login = gate->child();
        QCOMPARE(gate->currentChild(), AuthGate::Child::login);

        session.set(AuthStatus::authenticated);
        const QPointer<HomeScreen> home = qobject_cast<HomeScreen *>(gate->child());
        QVERIFY(home);
        QCOMPARE(gate->currentChild(), AuthGate::Child::home);
        QVERIFY(!home->isVisible());
        QVERIFY(!home->testAttribute(Qt::WA_WState_Polished));
        QVERIFY(login && login->isVisible());

        if (signedOutMeanwhile) {
            session.set(AuthStatus::unauthenticated);
            QCOMPARE(gate->currentChild(), AuthGate::Child::login);
            QVERIFY(gate->child()->isVisible());
            QTRY_VERIFY(!home && !login);
            QTest::qWait(50); // deliberate: the turns that would have shown the workspace pass
            QVERIFY(gate->child()->isVisible());
            QCOMPARE(window.findChildren<HomeScreen *>().size(), 0);
            return;
        }
        // Its first frame is the frame alone, as a screen shown at once: the parts (the side
        // panel's content, the composer) wait for the show.
        QVERIFY(TurnByTurn::until(
            [&] { return home->isVisible() || home->sidebar()->historyPanel() || home->composer(); }));
        QVERIFY(home->isVisible());
        QVERIFY(!home->composer() || !home->composer()->isVisible());
        QVERIFY(!login || !login->isVisible());
        QCOMPARE(home->geometry(), gate->rect());
        QTRY_VERIFY(!login);
        QTRY_VERIFY_WITH_TIMEOUT(home->isWhole(), 10000);
    }

    void signOutAndBackWhilePartsAreMade()
    {
        WorkspaceFixture f;
        Session session;
        session.current = AuthStatus::authenticated;
        QWidget window;
        window.resize(1280, 800);
        auto *gate = new AuthGate(true, {}, &window, session.gateSession());
        window.show();
        auto *first = qobject_cast<HomeScreen *>(gate->child());
        QVERIFY(first);
        QVERIFY(!first->isWhole());
        const QPointer<HomeScreen> firstGone(first);
        // Signed out and in again before the first workspace is whole.
        session.set(AuthStatus::unauthenticated);
        QCOMPARE(gate->currentChild(), AuthGate::Child::login);
        session.set(AuthStatus::authenticated);
        auto *second = qobject_cast<HomeScreen *>(gate->child());
        QVERIFY(second && second != first);
        QTRY_VERIFY_WITH_TIMEOUT(!firstGone, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(second->isWhole(), 10000);
        QVERIFY(second->composer() && second->composer()->isVisible());
        QCOMPARE(window.findChildren<HomeScreen *>().size(), 1);
        QCOMPARE(window.findChildren<PromptInputBar *>().size(), 1);
    }
};

QTEST_MAIN(TestHomeScreenInParts)
#include "tst_home_screen_in_parts.moc"
