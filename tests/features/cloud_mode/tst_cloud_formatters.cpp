/*
 * Checks the exact text that two formatting functions produce for an hourly or per-gigabyte credit
 * rate and for a download time in minutes. QtTest pairs each slot with its `_data` twin by name
 * and runs it once per row, so a new case needs only a new row.
 */
#include <QtTest>

#include "features/cloud_mode/data/models/cloud_formatters.h"

using OptReal = std::optional<double>;
// The test columns are looked up through Qt's meta-type system, so the optional has to be known to
// it.
Q_DECLARE_METATYPE(OptReal)

class TestCloudFormatters : public QObject
{
    Q_OBJECT
private slots:
    void creditsRate_data()
    {
        QTest::addColumn<OptReal>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << OptReal(12.5) << "cr/hr" << 2 << "12.50 cr/hr";
        QTest::newRow("four decimals") << OptReal(0.0123) << "cr/GB" << 4 << "0.0123 cr/GB";
        QTest::newRow("one decimal rounds") << OptReal(27.46) << "credits/hr" << 1 << "27.5 credits/hr";
        QTest::newRow("rounds up") << OptReal(0.996) << "cr/hr" << 2 << "1.00 cr/hr";
        QTest::newRow("zero") << OptReal(0) << "cr/hr" << 2 << "0.00 cr/hr";
        // The separator is expected even with nothing after it, so the result ends in a space.
        QTest::newRow("empty unit keeps the space") << OptReal(3) << "" << 2 << "3.00 ";
        // Without a value, neither the unit nor the decimals show up in the text.
        QTest::newRow("no value") << OptReal() << "cr/hr" << 2 << "price unavailable";
    }
    void creditsRate()
    {
        QFETCH(OptReal, value);
        QFETCH(QString, unit);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(formatCreditsRate(value, unit, decimals), text);
    }

    void creditsRateDefaultsToTwoDecimals()
    {
        QCOMPARE(formatCreditsRate(38.8, QStringLiteral("cr/hr")), QStringLiteral("38.80 cr/hr"));
    }

    void downloadMinutes_data()
    {
        QTest::addColumn<OptReal>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << OptReal() << QStringLiteral("\u2014");
        QTest::newRow("below one") << OptReal(0.4) << "<1 min";
        QTest::newRow("zero") << OptReal(0) << "<1 min";
        // One decimal would turn 0.999 into 1.0, so the limit must be tested on the unrounded
        // value.
        QTest::newRow("just below one") << OptReal(0.999) << "<1 min";
        QTest::newRow("one") << OptReal(1) << "~1.0 min";
        QTest::newRow("rounded") << OptReal(12.34) << "~12.3 min";
        QTest::newRow("rounded up") << OptReal(12.36) << "~12.4 min";
    }
    void downloadMinutes()
    {
        QFETCH(OptReal, minutes);
        QFETCH(QString, text);
        QCOMPARE(formatDownloadMinutes(minutes), text);
    }
};

QTEST_GUILESS_MAIN(TestCloudFormatters)
#include "tst_cloud_formatters.moc"
