// startDetached: the task goes on by itself after the call, and how it ended shows in one log line or none.
#include <QFuture>
#include <QPromise>
#include <QtTest>

#include <stdexcept>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "services/net/start_detached.h"
#include "support/log_capture.h"

namespace {
// Ends after `gate` (when `waits`) as `outcome` says: "value", "std" (a std::exception)
// or "other" (anything else thrown); `*ended` is set as it ends.
QCoro::Task<int> valueTask(QFuture<void> gate, QString outcome, bool waits, bool *ended)
{
    if (waits)
        co_await gate;
    *ended = true;
    if (outcome == QLatin1String("std"))
        throw std::runtime_error("the disk is full");
    if (outcome == QLatin1String("other"))
        throw 42;
    co_return 7;
}

QCoro::Task<void> voidTask(QFuture<void> gate, QString outcome, bool waits, bool *ended)
{
    co_await valueTask(std::move(gate), std::move(outcome), waits, ended);
}
} // namespace

class TestStartDetached : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("returnsValue");
        QTest::addColumn<QString>("line");
        const QString failed = QStringLiteral("[Saver] Saving the picture failed: the disk is full");
        const QString failedOther = QStringLiteral("[Saver] Saving the picture failed.");
        QTest::newRow("value, at once") << "value" << false << true << QString();
        QTest::newRow("value, later") << "value" << true << true << QString();
        QTest::newRow("void, later") << "value" << true << false << QString();
        QTest::newRow("error, at once") << "std" << false << true << failed;
        QTest::newRow("error, later") << "std" << true << true << failed;
        QTest::newRow("void error, later") << "std" << true << false << failed;
        QTest::newRow("other throw, at once") << "other" << false << false << failedOther;
        QTest::newRow("other throw, later") << "other" << true << true << failedOther;
    }
    void outcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, waits);
        QFETCH(bool, returnsValue);
        QFETCH(QString, line);
        LogCapture log;
        QPromise<void> gate;
        gate.start();
        bool ended = false;
        if (returnsValue)
            startDetached(valueTask(gate.future(), outcome, waits, &ended), "Saver", "Saving the picture");
        else
            startDetached(voidTask(gate.future(), outcome, waits, &ended), "Saver", "Saving the picture");
        if (waits) {
            // Back from the call while the task still runs; nothing is logged before it ends.
            QCoreApplication::processEvents();
            QVERIFY(!ended);
            QVERIFY(log.matching(QStringLiteral("[Saver]")).isEmpty());
        }
        gate.finish();
        QTRY_VERIFY(ended);
        QCoreApplication::processEvents();
        const QStringList lines = log.matching(QStringLiteral("[Saver]"));
        QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
    }
};

QTEST_GUILESS_MAIN(TestStartDetached)
#include "tst_start_detached.moc"
