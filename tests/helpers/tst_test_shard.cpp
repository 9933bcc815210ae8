// TestShard, which splits a long data-driven test into shares that CTest runs side by side:
// the shares of one registration together run every row once, and a missing or malformed
// share runs them all.
#include <QtTest>

#include "support/test_shard.h"

class TestTestShard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("HALVEX_TEST_SHARD"); }

    void sharesRunEveryRowOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("one share") << 1 << 5;
        QTest::newRow("more rows than shares") << 8 << 46;
        QTest::newRow("fewer rows than shares") << 8 << 3;
        QTest::newRow("as many as shares") << 4 << 4;
    }

    void sharesRunEveryRowOnce()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QList<int> runs(rows, 0);
        for (int share = 1; share <= count; ++share) {
            qputenv("HALVEX_TEST_SHARD", QByteArray::number(share) + '/' + QByteArray::number(count));
            int mine = 0;
            for (int row = 0; row < rows; ++row) {
                if (TestShard::runs(row)) {
                    ++runs[row];
                    ++mine;
                }
            }
            // The shares are as even as the rows allow.
            QVERIFY(mine == rows / count || mine == rows / count + 1);
        }
        QCOMPARE(runs, QList<int>(rows, 1));
    }

    void withoutAShareEveryRowRuns_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: not set
        QTest::newRow("not set") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no count") << QByteArray("2");
        QTest::newRow("share zero") << QByteArray("0/4");
        QTest::newRow("share past the count") << QByteArray("5/4");
        QTest::newRow("no number") << QByteArray("a/b");
        QTest::newRow("three parts") << QByteArray("1/2/3");
    }

    void withoutAShareEveryRowRuns()
    {
        QFETCH(QByteArray, value);
        if (!value.isNull())
            qputenv("HALVEX_TEST_SHARD", value);
        for (int row = 0; row < 10; ++row)
            QVERIFY(TestShard::runs(row));
    }
};

QTEST_MAIN(TestTestShard)
#include "tst_test_shard.moc"
