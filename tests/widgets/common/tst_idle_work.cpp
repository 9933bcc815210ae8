// Work ahead in idle turns: one piece per turn with the loop served in between, the start
// after a first paint, the pause while the user works, nothing left running after the
// owner goes, and the pieces that ready a hidden widget without showing it.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "loop/turn_slicer.h"
#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"
#include "widgets/common/idle_work.h"

namespace {

// Runs the loop until `done` or the time runs out (the timers involved are 0 ms).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A widget that counts its resize events and paints.
class Probe : public QWidget
{
public:
    using QWidget::QWidget;
    int resizes = 0;
    int paints = 0;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ++resizes;
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// A shown window holding a hidden panel of a few rows, laid out by a column.
struct HiddenPanel
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *panel = nullptr;
    Probe *probe = nullptr;
    QLineEdit *field = nullptr;

    HiddenPanel()
    {
        window->resize(400, 400);
        auto *outer = new QVBoxLayout(window.get());
        auto *focused = new QLineEdit(window.get());
        outer->addWidget(focused);
        window->show();
        QApplication::setActiveWindow(window.get());
        focused->setFocus();
        panel = new QWidget(window.get());
        panel->hide();
        auto *column = new QVBoxLayout(panel);
        for (int i = 0; i < 5; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), panel));
        field = new QLineEdit(panel);
        column->addWidget(field);
        probe = new Probe(panel);
        probe->setMinimumHeight(40);
        column->addWidget(probe);
        panel->setGeometry(0, 0, 300, 300);
    }
};

} // namespace

class TestIdleWork : public QObject
{
    Q_OBJECT

private slots:
    // Pieces run in order, an unfinished one first again in the next turn, each with its
    // own deadline; between two turns the loop serves what was posted meanwhile, and the
    // end is told once.
    void piecesTakeTurns()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        QStringList log;
        QObject receiver;
        int calls = 0;
        bool deadlinesFit = true;
        work.add([&](const QDeadlineTimer &deadline) {
            log << QStringLiteral("a%1").arg(calls);
            deadlinesFit = deadlinesFit && !deadline.isForever()
                           && deadline.remainingTime() <= TurnSlicer::instance()->rules.budgetMs;
            // Something the loop must serve before the next turn.
            QTimer::singleShot(0, &receiver, [&log] { log << QStringLiteral("timer"); });
            return ++calls == 2;
        });
        work.addOnce([&] { log << QStringLiteral("b"); });
        QSignalSpy finished(&work, &IdleWork::finished);
        QVERIFY(!work.isStarted());
        work.start();
        QVERIFY(work.isStarted());
        QVERIFY(spinUntil([&] { return !work.hasWork(); }));
        QCoreApplication::processEvents();
        QCOMPARE(log, QStringList({"a0", "timer", "a1", "timer", "b"}));
        QVERIFY(deadlinesFit);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(work.turns(), 3);
        QVERIFY(!work.isStarted());
    }

    // One turn of the loop runs one piece at most, so a long queue leaves the loop free.
    void oneTurnOnePiece()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        int ran = 0;
        for (int i = 0; i < 20; ++i)
            work.addOnce([&] { ++ran; });
        work.start();
        QVERIFY(spinUntil([&] { return ran > 0; }));
        const int first = ran;
        QCoreApplication::processEvents();
        QVERIFY(ran <= first + 1);
        QVERIFY(spinUntil([&] { return ran == 20; }));
    }

    // The owner goes with work queued and mid-piece: nothing of it runs afterwards.
    void ownerGoneLeavesNothingRunning_data()
    {
        QTest::addColumn<bool>("midway");
        QTest::newRow("before the first turn") << false;
        QTest::newRow("between two turns of a piece") << true;
    }
    void ownerGoneLeavesNothingRunning()
    {
        QFETCH(bool, midway);
        auto owner = std::make_unique<QObject>();
        auto *work = new IdleWork(owner.get());
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        auto state = std::make_shared<int>(0);
        work->add([state](const QDeadlineTimer &) { return ++*state > 1000; });
        work->start();
        if (midway)
            QVERIFY(spinUntil([&] { return *state >= 2; }));
        const int before = *state;
        owner.reset();
        QTest::qWait(20); // deliberate: no piece runs for the gone owner
        QCOMPARE(*state, before);
    }

    // A piece that clears the queue is not put back, and nothing else runs.
    void clearFromInsideAPiece()
    {
        QObject owner;
        IdleWork work(&owner);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        int after = 0;
        work.add([&](const QDeadlineTimer &) {
            work.clear();
            return false;
        });
        work.addOnce([&] { ++after; });
        work.start();
        QTest::qWait(20); // deliberate: the cleared work does not run
        QVERIFY(!work.hasWork());
        QCOMPARE(after, 0);
        QCOMPARE(work.turns(), 1);
    }

    // Started by a first paint, after the quiet time; what to do is queued at that paint.
    void startsAfterFirstPaint()
    {
        QWidget window;
        window.resize(200, 200);
        IdleWork work(&window);
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        work.startDelayMs = 0;
        int queuedAt = -1;
        int ran = 0;
        int paintsSeen = 0;
        auto *probe = new Probe(&window);
        probe->resize(50, 50);
        work.startAfterFirstPaint(probe, [&] {
            paintsSeen = probe->paints;
            queuedAt = ran;
            work.addOnce([&] { ++ran; });
        });
        QTest::qWait(20); // deliberate: nothing before the first paint
        QCOMPARE(queuedAt, -1);
        QVERIFY(!work.isStarted());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(spinUntil([&] { return ran == 1; }));
        QCOMPARE(queuedAt, 0);
        // Queued as the first paint arrived, before the widget painted.
        QCOMPARE(paintsSeen, 0);
        QVERIFY(probe->paints >= 1);
    }

    // Painting a hidden widget off screen is not its first paint: the start waits for the
    // paint on screen.
    void offScreenPaintIsNoFirstPaint()
    {
        HiddenPanel fixture;
        IdleWork work(fixture.window.get());
        work.startDelayMs = 0;
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        bool queued = false;
        work.startAfterFirstPaint(fixture.panel, [&] { queued = true; });
        IdleWork::Piece paint = IdleWork::painting(fixture.panel);
        while (!paint(QDeadlineTimer(0))) {
        }
        QVERIFY(fixture.probe->paints >= 1);
        QCoreApplication::processEvents();
        QVERIFY(!queued);
        QVERIFY(!work.isStarted());
        fixture.panel->show();
        QTRY_VERIFY(queued);
    }

    // A clear before the first paint cancels the start it waited for.
    void clearCancelsTheWaitForAPaint()
    {
        QWidget window;
        window.resize(200, 200);
        IdleWork work(&window);
        work.startDelayMs = 0;
        bool queued = false;
        work.startAfterFirstPaint(&window, [&] { queued = true; });
        work.clear();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20); // deliberate: the cleared start does not come
        QVERIFY(!queued);
        QVERIFY(!work.isStarted());
    }

    // While the user types or clicks, the work waits; it goes on once the input stops.
    void waitsWhileTheUserWorks_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << "key";
        QTest::newRow("click") << "click";
    }
    void waitsWhileTheUserWorks()
    {
        QFETCH(QString, input);
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        IdleWork work(&window);
        TurnSlicer::instance()->rules.quietAfterInputMs = 250;
        int ran = 0;
        work.addOnce([&] { ++ran; });
        QElapsedTimer sinceInput;
        if (input == QLatin1String("key"))
            QTest::keyClick(button, Qt::Key_A);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        sinceInput.start();
        work.start();
        QVERIFY(spinUntil([&] { return ran == 1; }));
        QVERIFY(sinceInput.elapsed() >= TurnSlicer::instance()->rules.quietAfterInputMs - 5);
    }

    // A theme restyle's turns are its own: the work waits while one is under way, and goes
    // on once it has ended.
    void waitsWhileTheThemeRestyles()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        QWidget window;
        new QPushButton(QStringLiteral("Go"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ThemeRestyle restyle;
        restyle.start(TaverinTheme::light(), {&window});
        QVERIFY(ThemeRestyle::active() == &restyle);
        IdleWork work(&window);
        int ran = 0;
        work.addOnce([&] { ++ran; });
        work.start();
        QTest::qWait(150); // deliberate: nothing runs while the restyle runs
        QCOMPARE(ran, 0);
        restyle.finish();
        QVERIFY(spinUntil([&] { return ran == 1; }));
        TaverinTheme::apply(TaverinTheme::dark());
    }

    // Polishing goes children first, a widget at a time while the deadline allows, over
    // every widget inside the hidden panel that is not polished yet.
    void polishesInBoundedSteps()
    {
        HiddenPanel fixture;
        const QList<QWidget *> inside = fixture.panel->findChildren<QWidget *>();
        QVERIFY(!fixture.probe->testAttribute(Qt::WA_WState_Polished));
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        int calls = 1;
        while (!polish(QDeadlineTimer(0)))
            ++calls;
        QCOMPARE(calls, int(inside.size()) + 1);
        for (QWidget *widget : inside)
            QVERIFY2(widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
        QVERIFY(fixture.panel->testAttribute(Qt::WA_WState_Polished));
    }

    // The loop's own polish requests (posted for each new widget; the first delivered
    // polishes the whole tree in one event) do not get ahead of the piece's steps.
    void polishRequestsWaitForTheSteps()
    {
        HiddenPanel fixture;
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!fixture.panel->testAttribute(Qt::WA_WState_Polished));
        for (QWidget *widget : fixture.panel->findChildren<QWidget *>())
            QVERIFY2(!widget->testAttribute(Qt::WA_WState_Polished), widget->metaObject()->className());
        QVERIFY(!polish(QDeadlineTimer(0)));
        while (!polish(QDeadlineTimer(0))) {
        }
        QVERIFY(fixture.panel->testAttribute(Qt::WA_WState_Polished));
    }

    // Readying a hidden panel lays out everything inside it at the panel's size (resize
    // events delivered) and paints it once, off screen: it stays hidden, takes no focus,
    // reads as invisible to assistive technology, and shows later where it was laid out.
    void readiesAHiddenWidgetUnseen()
    {
        HiddenPanel fixture;
        QWidget *focus = QApplication::focusWidget();
        IdleWork work(fixture.window.get());
        TurnSlicer::instance()->rules.quietAfterInputMs = 0;
        work.add(IdleWork::inOrder({IdleWork::polishing(fixture.panel), IdleWork::painting(fixture.panel)}));
        work.start();
        QVERIFY(spinUntil([&] { return !work.hasWork(); }));
        QVERIFY(fixture.probe->resizes >= 1);
        QCOMPARE(fixture.probe->width(), fixture.panel->layout()->contentsRect().width());
        QVERIFY(fixture.panel->layout()->contentsRect().width() > 250);
        QVERIFY(fixture.probe->paints >= 1);
        QVERIFY(!fixture.panel->isVisible());
        QVERIFY(fixture.panel->isHidden());
        QCOMPARE(QApplication::focusWidget(), focus);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(fixture.field);
        QVERIFY(face && face->state().invisible);
        const QRect placed = fixture.probe->geometry();
        const int resizes = fixture.probe->resizes;
        fixture.panel->show();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.probe->geometry(), placed);
        QCOMPARE(fixture.probe->resizes, resizes);
    }

    // The readying pieces have nothing to do for a widget that shows, or is gone.
    void readyingSkipsShownAndGoneWidgets()
    {
        HiddenPanel fixture;
        fixture.panel->show();
        const int paints = fixture.probe->paints;
        IdleWork::Piece polish = IdleWork::polishing(fixture.panel);
        IdleWork::Piece paint = IdleWork::painting(fixture.panel);
        QVERIFY(polish(QDeadlineTimer(5)));
        QVERIFY(paint(QDeadlineTimer(5)));
        QCOMPARE(fixture.probe->paints, paints);
        IdleWork::Piece later = IdleWork::painting(fixture.panel);
        fixture.window.reset();
        QVERIFY(later(QDeadlineTimer(5)));
    }

    // Pieces in order run as one: each goes on until done before the next one starts.
    void inOrderRunsOneAfterTheOther()
    {
        QStringList log;
        int firstCalls = 0;
        IdleWork::Piece both = IdleWork::inOrder({
            [&](const QDeadlineTimer &) {
                log << "first";
                return ++firstCalls == 2;
            },
            [&](const QDeadlineTimer &) {
                log << "second";
                return true;
            },
        });
        QVERIFY(!both(QDeadlineTimer(0)));
        QCOMPARE(log, QStringList({"first"}));
        QVERIFY(both(QDeadlineTimer(0)) || both(QDeadlineTimer(0)));
        QCOMPARE(log, QStringList({"first", "first", "second"}));
    }
};

QTEST_MAIN(TestIdleWork)
#include "tst_idle_work.moc"
