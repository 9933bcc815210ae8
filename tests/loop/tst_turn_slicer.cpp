// The loop's slicer: each lane's piece under each thing that may hold it back (input, a
// theme restyle, work of the now lane, a busy loop), with the turn's budget as deadline.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "loop/turn_slicer.h"
#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"

using Lane = TurnSlicer::Lane;

namespace {

void spin(double ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(ms * 1e6)) {
    }
}

// What may hold a piece back, set up before the piece is queued and ended on demand.
struct Hold
{
    QString kind;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ThemeRestyle> restyle;
    QObject nowOwner;
    bool nowDone = false;
    bool ended = false;

    explicit Hold(const QString &kind_) : kind(kind_)
    {
        window = std::make_unique<QWidget>();
        auto *button = new QPushButton(QStringLiteral("Go"), window.get());
        window->show();
        if (kind == QLatin1String("input")) {
            QTest::keyClick(button, Qt::Key_A);
        } else if (kind == QLatin1String("restyle")) {
            restyle = std::make_unique<ThemeRestyle>();
            restyle->start(TaverinTheme::light(), {window.get()});
        } else if (kind == QLatin1String("now work")) {
            // A piece of the now lane that takes a few turns.
            TurnSlicer::instance()->add(Lane::now, &nowOwner, [this, left = 3](const QDeadlineTimer &) mutable {
                nowDone = --left == 0;
                return nowDone;
            });
        }
    }
    // One pass of the loop, with what the hold does before it.
    void pass()
    {
        if (kind == QLatin1String("busy loop"))
            spin(TurnSlicer::instance()->rules.busyBeforeMs + 1);
        QCoreApplication::processEvents();
    }
    // Whether the hold is over by now (ending what ends on demand).
    void end()
    {
        if (restyle)
            restyle->finish();
        ended = true;
    }
};

} // namespace

class TestTurnSlicer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        TurnSlicer::instance()->rules = TurnSlicer::Rules();
        TurnSlicer::instance()->rules.quietAfterInputMs = 120;
        QTest::qWait(TurnSlicer::instance()->rules.quietAfterInputMs + 10); // deliberate: past an earlier case's input
    }

    void cleanup() { TaverinTheme::apply(TaverinTheme::dark()); }

    // Each row queues one piece in a lane under one hold, runs the loop a pass at a time
    // and looks at when the piece ran: the now lane runs whatever the input or a restyle;
    // the ahead lane waits for the quiet time after input, for a restyle to end and for
    // the now lane's work; a busy loop costs either lane one pass, never two. Every piece
    // gets the turn's budget as its deadline.
    void rules_data()
    {
        QTest::addColumn<int>("lane");
        QTest::addColumn<QString>("hold");
        QTest::addColumn<int>("firstPass"); // the pass the piece runs in, unless held (-1)

        QTest::newRow("now, nothing in the way") << int(Lane::now) << "none" << 1;
        QTest::newRow("ahead, nothing in the way") << int(Lane::ahead) << "none" << 1;
        QTest::newRow("now, right after input") << int(Lane::now) << "input" << 1;
        QTest::newRow("ahead, right after input: waits for the quiet time") << int(Lane::ahead) << "input" << -1;
        QTest::newRow("now, while the theme restyles") << int(Lane::now) << "restyle" << 1;
        QTest::newRow("ahead, while the theme restyles: waits for its end") << int(Lane::ahead) << "restyle" << -1;
        QTest::newRow("ahead, behind work of the now lane") << int(Lane::ahead) << "now work" << -1;
        QTest::newRow("now, on a busy loop: one pass later") << int(Lane::now) << "busy loop" << 2;
        QTest::newRow("ahead, on a busy loop: one pass later") << int(Lane::ahead) << "busy loop" << 2;
    }

    void rules()
    {
        QFETCH(int, lane);
        QFETCH(QString, hold);
        QFETCH(int, firstPass);
        TurnSlicer *slicer = TurnSlicer::instance();
        Hold held(hold);
        QElapsedTimer sinceQueued;
        sinceQueued.start();
        QObject owner;
        int ranInPass = 0;
        int pass = 0;
        qint64 deadlineNs = -1;
        bool nowDoneFirst = true;
        slicer->add(Lane(lane), &owner, [&](const QDeadlineTimer &deadline) {
            ranInPass = pass;
            deadlineNs = deadline.remainingTimeNSecs();
            nowDoneFirst = held.kind != QLatin1String("now work") || held.nowDone;
            return true;
        });
        if (firstPass > 0) {
            while (!ranInPass && pass < 20) {
                ++pass;
                held.pass();
            }
            QCOMPARE(ranInPass, firstPass);
        } else {
            // Held for as long as the hold lasts.
            while (sinceQueued.elapsed() < slicer->rules.quietAfterInputMs / 2 && !(held.nowDone && ranInPass)) {
                ++pass;
                held.pass();
            }
            if (hold != QLatin1String("now work"))
                QCOMPARE(ranInPass, 0);
            held.end();
            QTRY_VERIFY(ranInPass > 0);
            QVERIFY(nowDoneFirst);
            if (hold == QLatin1String("input"))
                QVERIFY(sinceQueued.elapsed() >= slicer->rules.quietAfterInputMs - 5);
        }
        QVERIFY(deadlineNs > 0);
        QVERIFY(deadlineNs <= qint64(slicer->rules.budgetMs * 1e6));
    }

    // A loop that is as busy again after a yield (an animation painting every frame, a
    // slow machine) is steadily busy: the now lane no longer yields there, and where the
    // loop's own work is over a frame, its share grows to as much as that work (within
    // the longest share); the ahead lane keeps yielding every other pass, on its budget.
    // The frame and the longest share are set far from the loop's work, which a loaded
    // machine or a sanitizer makes longer than the spin.
    void steadilyBusyLoop_data()
    {
        QTest::addColumn<int>("lane");
        QTest::addColumn<double>("loopWorkMs"); // the loop's own work in each pass, at least
        QTest::addColumn<double>("frameMs");
        QTest::addColumn<double>("longestShareMs");
        QTest::addColumn<bool>("everyPass"); // the piece runs in each pass once steady
        QTest::addColumn<QString>("share");  // its deadline then: the budget, grown or the longest

        QTest::newRow("now, busy within a frame") << int(Lane::now) << 20.0 << 1000.0 << 96.0 << true << "budget";
        QTest::newRow("now, busy over a frame") << int(Lane::now) << 30.0 << 16.0 << 1000.0 << true << "grown";
        QTest::newRow("now, busy over the longest share")
            << int(Lane::now) << 60.0 << 16.0 << 30.0 << true << "longest";
        QTest::newRow("ahead, busy over a frame") << int(Lane::ahead) << 30.0 << 16.0 << 1000.0 << false << "budget";
    }

    void steadilyBusyLoop()
    {
        QFETCH(int, lane);
        QFETCH(double, loopWorkMs);
        QFETCH(double, frameMs);
        QFETCH(double, longestShareMs);
        QFETCH(bool, everyPass);
        QFETCH(QString, share);
        TurnSlicer *slicer = TurnSlicer::instance();
        slicer->rules.frameMs = frameMs;
        slicer->rules.longestShareMs = longestShareMs;
        QObject owner;
        int pass = 0;
        QList<int> ranIn;
        QList<double> deadlinesMs;
        slicer->add(Lane(lane), &owner, [&](const QDeadlineTimer &deadline) {
            ranIn << pass;
            deadlinesMs << deadline.remainingTimeNSecs() / 1e6;
            return false;
        });
        const int passes = 12;
        while (pass < passes) {
            ++pass;
            spin(loopWorkMs);
            QCoreApplication::processEvents();
        }
        slicer->drop(&owner);
        // The first passes find out that the loop is steadily busy.
        const QList<int> steady(ranIn.begin() + std::min<qsizetype>(2, ranIn.size()), ranIn.end());
        QVERIFY2(steady.size() > 2, qPrintable(QStringLiteral("ran in %1 of %2 passes").arg(ranIn.size()).arg(passes)));
        for (qsizetype i = 1; i < steady.size(); ++i)
            QCOMPARE(steady[i] - steady[i - 1], everyPass ? 1 : 2);
        const double budget = slicer->rules.budgetMs;
        for (qsizetype i = 2; i < deadlinesMs.size(); ++i) {
            const double ms = deadlinesMs[i];
            const QByteArray seen = QByteArray::number(ms);
            if (share == QLatin1String("budget"))
                QVERIFY2(ms <= budget + 0.01, seen);
            else if (share == QLatin1String("grown"))
                QVERIFY2(ms >= loopWorkMs * 0.9 && ms <= longestShareMs, seen);
            else
                QVERIFY2(ms >= longestShareMs * 0.9 && ms <= longestShareMs + 0.01, seen);
        }
    }

    // One piece a turn, whoever queued it: two owners' unfinished pieces take turns.
    void onePieceATurnInTurns()
    {
        TurnSlicer *slicer = TurnSlicer::instance();
        QObject first, second;
        QStringList log;
        slicer->add(Lane::ahead, &first, [&, left = 2](const QDeadlineTimer &) mutable {
            log << QStringLiteral("first");
            return --left == 0;
        });
        slicer->add(Lane::ahead, &second, [&, left = 2](const QDeadlineTimer &) mutable {
            log << QStringLiteral("second");
            return --left == 0;
        });
        int passes = 0;
        while (log.size() < 4 && passes++ < 50) {
            const qsizetype before = log.size();
            QCoreApplication::processEvents();
            QVERIFY(log.size() <= before + 1);
        }
        QCOMPARE(log, QStringList({"first", "second", "first", "second"}));
    }

    // A dropped owner's pieces, and a gone owner's, never run again.
    void droppedAndGoneOwnersStop_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("dropped") << false;
        QTest::newRow("owner destroyed") << true;
    }
    void droppedAndGoneOwnersStop()
    {
        QFETCH(bool, gone);
        TurnSlicer *slicer = TurnSlicer::instance();
        auto owner = std::make_unique<QObject>();
        auto runs = std::make_shared<int>(0);
        slicer->add(Lane::now, owner.get(), [runs](const QDeadlineTimer &) { return ++*runs > 1000; });
        QTRY_VERIFY(*runs >= 2);
        QVERIFY(slicer->hasWork(owner.get()));
        if (gone)
            owner.reset();
        else
            slicer->drop(owner.get());
        QVERIFY(!slicer->hasWork(owner.get()));
        const int before = *runs;
        QTest::qWait(20); // deliberate: turns go by and run nothing of the dropped owner
        QCOMPARE(*runs, before);
    }
};

QTEST_MAIN(TestTurnSlicer)
#include "tst_turn_slicer.moc"
