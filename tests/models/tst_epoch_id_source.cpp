/*
 * Checks that ids taken from the millisecond clock keep rising when the clock stands still or
 * steps back. The first test scripts the clock of its own source; the second draws from the shared
 * source in StudioServices.
 */
#include <QtTest>

#include "models/epoch_id_source.h"
#include "services/studio_services.h"

class TestEpochIdSource : public QObject
{
    Q_OBJECT
private slots:
    void followsTheClockButNeverRepeats_data()
    {
        QTest::addColumn<QList<qint64>>("clock");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("advancing clock") << QList<qint64>{1000, 1005, 1010} << QList<qint64>{1000, 1005, 1010};
        QTest::newRow("same millisecond") << QList<qint64>{1000, 1000, 1000} << QList<qint64>{1000, 1001, 1002};
        // The third reading, 1001, was already given out as an id, so 1002 follows. At 1005 the
        // clock is ahead again and is used as it is.
        QTest::newRow("clock catches up")
            << QList<qint64>{1000, 1000, 1001, 1005} << QList<qint64>{1000, 1001, 1002, 1005};
        QTest::newRow("clock steps back") << QList<qint64>{2000, 1500, 2100} << QList<qint64>{2000, 2001, 2100};
    }
    void followsTheClockButNeverRepeats()
    {
        QFETCH(QList<qint64>, clock);
        QFETCH(QList<qint64>, ids);
        qsizetype tick = 0;
        // Each clock reading consumes one entry, so the source must read it exactly once per id to
        // stay in step with the row.
        EpochIdSource source([&] { return clock.at(tick++); });
        for (const qint64 expected : ids)
            QCOMPARE(source.nextMilliseconds(), expected);
    }

    void sharedSourceGivesDecimalIdsNearNow()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString id = StudioServices::current().idSource().nextId();
            bool ok = false;
            QVERIFY(id.toLongLong(&ok) >= before && ok);
            QVERIFY(!seen.contains(id));
            seen.insert(id);
        }
    }
};

QTEST_GUILESS_MAIN(TestEpochIdSource)
#include "tst_epoch_id_source.moc"
