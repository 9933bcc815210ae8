// The worker helper: results come back on the caller's thread, owned by the caller alone.
#include <QThread>
#include <QtTest>

#include "services/common/worker_run.h"
#include "support/await_task.h"

class TestWorkerRun : public QObject
{
    Q_OBJECT
private slots:
    void resultIsTheCallersAlone()
    {
        QThread *worker = nullptr;
        auto work = [&worker] {
            worker = QThread::currentThread();
            QList<int> values;
            for (int i = 0; i < 1000; ++i)
                values.append(i);
            return values;
        };
        QList<int> values = AwaitTask::run(WorkerRun::run(std::move(work)));
        QVERIFY(worker && worker != QThread::currentThread());
        QCOMPARE(values.size(), 1000);
        QCOMPARE(values.last(), 999);
        // Not shared with a future's store: a change does not copy the whole list.
        QVERIFY(values.isDetached());
        const int *before = values.constData();
        values[0] = -1;
        QCOMPARE(values.constData(), before);
    }

    void moveOnlyResultsAndVoidWork()
    {
        auto makeOwned = [] { return std::make_unique<QString>(QStringLiteral("owned")); };
        const std::unique_ptr<QString> owned = AwaitTask::run(WorkerRun::run(std::move(makeOwned)));
        QCOMPARE(*owned, QStringLiteral("owned"));
        bool ran = false;
        auto sideEffect = [&ran] { ran = true; };
        AwaitTask::run(WorkerRun::run(std::move(sideEffect)));
        QVERIFY(ran);
    }
};

QTEST_GUILESS_MAIN(TestWorkerRun)
#include "tst_worker_run.moc"
