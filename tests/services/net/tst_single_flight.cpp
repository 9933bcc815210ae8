// SingleFlight: callers during a run share it, what happens after its end, failures, forget() and a gone owner.
#include <QtTest>

#include <memory>
#include <stdexcept>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "services/net/single_flight.h"
#include "services/net/start_detached.h"

using Flight = SingleFlight<int>;
// Lets QTest::addColumn and QFETCH carry AfterEnd values, which travel through the data tables as
// meta types.
Q_DECLARE_METATYPE(Flight::AfterEnd)

namespace {
// Operations whose runs end when the test opens their gate, with a value or an error.
struct Script
{
    // Goes up as an operation is called, before its gate is appended, so the newest gate is at
    // index runs - 1.
    int runs = 0;
    // QPromise can be moved but not copied; the shared pointer lets the list and the running
    // lambda hold the same gate.
    QList<std::shared_ptr<QPromise<int>>> gates; // one per run, in order

    // The lambda keeps a pointer to this Script, so the Script must stay in place for as long as
    // the operation may be called.
    Flight::Operation operation()
    {
        return [this] {
            ++runs;
            auto gate = std::make_shared<QPromise<int>>();
            gate->start();
            gates.append(gate);
            return pass(gate->future());
        };
    }
    // The value goes in before finish(), because a finished future takes no more results. `run`
    // must be the index of a run that has started, or there is no gate to open.
    void open(int run, int value)
    {
        gates[run]->addResult(value);
        gates[run]->finish();
    }
    void fail(int run, const char *text)
    {
        gates[run]->setException(std::make_exception_ptr(std::runtime_error(text)));
        gates[run]->finish();
    }
    // Takes the future by value, so the coroutine frame owns it while it waits, with no tie to the
    // lambda or its captures.
    static QCoro::Task<int> pass(QFuture<int> gate) { co_return co_await gate; }
};

// What the callers got, in the order they ended.
struct Outcomes
{
    int done = 0;
    QList<int> values;
    QStringList errors;
};

// Both parameters are by value and so live in the coroutine frame: a caller may drop its own
// handles while the task waits. `done` rises on either path, so waiting for it covers values and
// errors alike.
QCoro::Task<void> collect(QCoro::Task<int> task, std::shared_ptr<Outcomes> out)
{
    try {
        out->values.append(co_await std::move(task));
    } catch (const std::exception &error) {
        out->errors.append(QString::fromUtf8(error.what()));
    }
    ++out->done;
}

// Each caller brings its own operation object, but all of them count in the same Script. A run
// that was not shared would therefore show as a higher script.runs.
void callers(Flight &flight, Script &script, int count, const std::shared_ptr<Outcomes> &out)
{
    for (int i = 0; i < count; ++i)
        startDetached(collect(flight.run(script.operation()), out), "TestSingleFlight", "Collecting");
}
} // namespace

class TestSingleFlight : public QObject
{
    Q_OBJECT
private slots:
    void callersShareOneRunThenAfterEnd_data()
    {
        // The late caller comes after the first run gave 7. Starting again means a second run,
        // whose gate gives 8; keeping the result means still one run and 7 once more.
        QTest::addColumn<Flight::AfterEnd>("afterEnd");
        QTest::addColumn<int>("runsAfterLateCaller");
        QTest::addColumn<int>("lateValue");
        QTest::newRow("start again") << Flight::AfterEnd::startAgain << 2 << 8;
        QTest::newRow("keep result") << Flight::AfterEnd::keepResult << 1 << 7;
    }
    void callersShareOneRunThenAfterEnd()
    {
        QFETCH(Flight::AfterEnd, afterEnd);
        QFETCH(int, runsAfterLateCaller);
        QFETCH(int, lateValue);
        Flight flight(afterEnd);
        Script script;
        auto during = std::make_shared<Outcomes>();
        callers(flight, script, 3, during);
        // QCoro tasks run at once up to their first suspension, so the run count is already
        // settled here, without the event loop.
        QCOMPARE(script.runs, 1);
        QVERIFY(flight.isRunning());
        QCOMPARE(during->done, 0);

        script.open(0, 7);
        QTRY_COMPARE(during->done, 3);
        QCOMPARE(during->values, QList<int>({7, 7, 7}));
        QVERIFY(!flight.isRunning());

        auto late = std::make_shared<Outcomes>();
        callers(flight, script, 1, late);
        QCOMPARE(script.runs, runsAfterLateCaller);
        // With keepResult there is no second run and so no gates[1] to open.
        if (script.runs == 2)
            script.open(1, 8);
        QTRY_COMPARE(late->done, 1);
        QCOMPARE(late->values, QList<int>({lateValue}));
    }

    void failureReachesEveryWaiter_data()
    {
        // A run that fails before it waits has ended before the next caller comes.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("expectedRuns");
        QTest::newRow("after a wait") << 0 << 1;
        QTest::newRow("before any wait") << 1 << 3;
        QTest::newRow("from the call itself") << 2 << 3;
    }
    void failureReachesEveryWaiter()
    {
        QFETCH(int, how);
        QFETCH(int, expectedRuns);
        Flight flight;
        Script script;
        int runs = 0;
        Flight::Operation failing = script.operation();
        if (how == 1) {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is then stored in the returned task instead of leaving the call.
            failing = [&runs]() -> QCoro::Task<int> {
                ++runs;
                throw std::runtime_error("refused");
                co_return 0;
            };
        } else if (how == 2) {
            // Without co_return this is a plain function: the exception leaves the call itself and
            // no task ever exists.
            failing = [&runs]() -> QCoro::Task<int> {
                ++runs;
                throw std::runtime_error("refused");
            };
        }
        auto out = std::make_shared<Outcomes>();
        for (int i = 0; i < 3; ++i)
            startDetached(collect(flight.run(failing), out), "TestSingleFlight", "Collecting");
        if (how == 0)
            script.fail(0, "refused");
        QTRY_COMPARE(out->done, 3);
        QCOMPARE(out->errors, QStringList({"refused", "refused", "refused"}));
        QVERIFY(out->values.isEmpty());
        // Only one of the two counters moves in a row: script.runs when how is 0, the local runs
        // otherwise.
        QCOMPARE(script.runs + runs, expectedRuns);
        QVERIFY(!flight.isRunning());

        // A failed run is not kept: the next caller tries again.
        auto again = std::make_shared<Outcomes>();
        startDetached(collect(flight.run(script.operation()), again), "TestSingleFlight", "Collecting");
        QVERIFY(flight.isRunning());
        // The newest gate is at index 1 when the failing run also used the script, and at 0 in the
        // other two rows.
        script.open(script.runs - 1, 5);
        QTRY_COMPARE(again->values, QList<int>({5}));
    }

    void runThatEndsAtOnce()
    {
        Flight flight;
        int runs = 0;
        // The run's number is its value, so the results 1 and 2 prove that the second caller did
        // not get the first result.
        const Flight::Operation immediate = [&runs]() -> QCoro::Task<int> { co_return ++runs; };
        auto out = std::make_shared<Outcomes>();
        startDetached(collect(flight.run(immediate), out), "TestSingleFlight", "Collecting");
        QVERIFY(!flight.isRunning());
        startDetached(collect(flight.run(immediate), out), "TestSingleFlight", "Collecting");
        QTRY_COMPARE(out->done, 2);
        QCOMPARE(out->values, QList<int>({1, 2}));
    }

    void voidOperationsEndForEveryWaiter()
    {
        SingleFlight<void> flight;
        int runs = 0;
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        const SingleFlight<void>::Operation operation = [&runs, gate]() -> QCoro::Task<void> {
            ++runs;
            co_await gate->future();
        };
        int done = 0;
        QStringList errors;
        // After its co_await the body still reaches `errors` and `done` through this closure, so
        // `waiter` has to outlive both tasks. The wait for done == 2 below sees to that.
        auto waiter = [&]() -> QCoro::Task<void> {
            try {
                co_await flight.run(operation);
            } catch (const std::exception &error) {
                errors.append(QString::fromUtf8(error.what()));
            }
            ++done;
        };
        startDetached(waiter(), "TestSingleFlight", "Waiting");
        startDetached(waiter(), "TestSingleFlight", "Waiting");
        QCOMPARE(runs, 1);
        gate->setException(std::make_exception_ptr(std::runtime_error("gone")));
        gate->finish();
        QTRY_COMPARE(done, 2);
        QCOMPARE(errors, QStringList({"gone", "gone"}));
    }

    void forgetLetsTheNextCallerStartAnew()
    {
        Flight flight;
        Script script;
        auto first = std::make_shared<Outcomes>();
        callers(flight, script, 1, first);
        // The first run is still waiting at its gate; forget() only detaches it from the flight,
        // and its caller still gets the value 1 below.
        flight.forget();
        QVERIFY(!flight.isRunning());

        auto second = std::make_shared<Outcomes>();
        callers(flight, script, 1, second);
        QCOMPARE(script.runs, 2);
        script.open(0, 1);
        QTRY_COMPARE(first->values, QList<int>({1}));
        // The forgotten run's end left the new run in place: a third caller joins it.
        QVERIFY(flight.isRunning());
        // Joins the caller already counted in `second`, which is why two values of 2 are expected
        // there at the end.
        callers(flight, script, 1, second);
        QCOMPARE(script.runs, 2);
        script.open(1, 2);
        QTRY_COMPARE(second->done, 2);
        QCOMPARE(second->values, QList<int>({2, 2}));
    }

    void ownerGoneMidFlight_data()
    {
        QTest::addColumn<Flight::AfterEnd>("afterEnd");
        QTest::addColumn<bool>("fails");
        QTest::newRow("start again, value") << Flight::AfterEnd::startAgain << false;
        QTest::newRow("start again, failure") << Flight::AfterEnd::startAgain << true;
        QTest::newRow("keep result, value") << Flight::AfterEnd::keepResult << false;
    }
    void ownerGoneMidFlight()
    {
        QFETCH(Flight::AfterEnd, afterEnd);
        QFETCH(bool, fails);
        auto flight = std::make_unique<Flight>(afterEnd);
        Script script;
        auto out = std::make_shared<Outcomes>();
        callers(*flight, script, 2, out);
        // Both callers are suspended and the gate is still shut. The end of the run must reach
        // them without using anything the destroyed flight owned.
        flight.reset();
        if (fails)
            script.fail(0, "late");
        else
            script.open(0, 3);
        QTRY_COMPARE(out->done, 2);
        QCOMPARE(out->values, fails ? QList<int>() : QList<int>({3, 3}));
        QCOMPARE(out->errors, fails ? QStringList({"late", "late"}) : QStringList());
    }
};

// Gives the tests a QCoreApplication without a GUI; the QTRY macros need its event loop to resume
// waiting coroutines.
QTEST_GUILESS_MAIN(TestSingleFlight)
#include "tst_single_flight.moc"
