// AwaitTask::run, the tests' one way to await a task: it hands back what the task returns and
// rethrows what it throws, before its first wait or after one, so a test whose task fails
// stops with the task's reason instead of hanging until CTest's time-out.
#include <QProcess>
#include <QtTest>

#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "support/await_task.h"

using namespace std::chrono_literals;

namespace {

const char *childVariable = "HALVEX_AWAIT_TASK_CHILD";
const char *childReason = "the engine refused the request";

QCoro::Task<int> answer(bool wait, int value)
{
    if (wait)
        co_await QCoro::sleepFor(1ms);
    co_return value;
}

// A task of type T that throws `reason`, before its first wait or after one.
template<typename T = int>
QCoro::Task<T> fail(bool wait, QString reason)
{
    if (wait)
        co_await QCoro::sleepFor(1ms);
    throw std::runtime_error(reason.toStdString());
}

QCoro::Task<void> record(bool wait, bool &done)
{
    if (wait)
        co_await QCoro::sleepFor(1ms);
    done = true;
}

// What run() threw, as text; empty when it threw nothing.
template<typename T>
QString thrownBy(QCoro::Task<T> task)
{
    try {
        AwaitTask::run(std::move(task));
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

// The test a child run of this program executes: a task that throws, awaited as tests do.
class ThrowingTest : public QObject
{
    Q_OBJECT

private slots:
    void awaitsAFailingTask() { QCOMPARE(AwaitTask::run(fail(true, QString::fromUtf8(childReason))), 0); }
};

class TestAwaitTask : public QObject
{
    Q_OBJECT

private slots:
    void handsBackTheResult_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("done before its first wait") << false;
        QTest::newRow("done after a wait") << true;
    }

    void handsBackTheResult()
    {
        QFETCH(bool, wait);
        QCOMPARE(AwaitTask::run(answer(wait, 42)), 42);
        bool done = false;
        AwaitTask::run(record(wait, done));
        QVERIFY(done);
    }

    void rethrowsWhatTheTaskThrew_data() { handsBackTheResult_data(); }

    void rethrowsWhatTheTaskThrew()
    {
        QFETCH(bool, wait);
        QCOMPARE(thrownBy(fail(wait, QStringLiteral("no such model"))), QStringLiteral("no such model"));
        QCOMPARE(thrownBy(fail<void>(wait, QStringLiteral("disk full"))), QStringLiteral("disk full"));
        // The loop goes on serving the next task.
        QCOMPARE(AwaitTask::run(answer(true, 7)), 7);
    }

    // A test whose awaited task throws ends at once as a failure that names the reason.
    void aThrowingTaskFailsTheTestWithItsReason()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, output.constData());
        QVERIFY2(output.contains("FAIL!  : ThrowingTest::awaitsAFailingTask()"), output.constData());
        QVERIFY2(output.contains(childReason), output.constData());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) {
        ThrowingTest child;
        return QTest::qExec(&child, argc, argv);
    }
    TestAwaitTask test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_await_task.moc"
