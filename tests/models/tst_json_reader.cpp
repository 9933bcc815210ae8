/*
 * Checks how a JsonReader reports trouble: a getter hands back a fallback or an empty optional
 * instead of throwing, and the failure is kept in the reader. Code that uses it has to ask ok()
 * after reading, since the returned value alone can look like a missing key.
 */
#include <QJsonDocument>
#include <QtTest>

#include "models/json_reader.h"

class TestJsonReader : public QObject
{
    Q_OBJECT
private slots:
    void absentNullAndTyped_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value");
        QTest::newRow("absent") << QByteArray("{}") << true << QString();
        QTest::newRow("null") << QByteArray(R"({"k":null})") << true << QString();
        QTest::newRow("string") << QByteArray(R"({"k":"v"})") << true << QStringLiteral("v");
        QTest::newRow("number") << QByteArray(R"({"k":3})") << false << QString();
        QTest::newRow("object") << QByteArray(R"({"k":{}})") << false << QString();
    }
    void absentNullAndTyped()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        JsonReader reader(QJsonDocument::fromJson(json).object());
        QCOMPARE(reader.stringOr(QStringLiteral("k")), value);
        // For the number row stringOr returns the same empty string as for an absent key, so only
        // ok() tells the two apart.
        QCOMPARE(reader.ok(), ok);
        if (!ok)
            QCOMPARE(reader.failedKey(), QStringLiteral("k"));
    }

    void integerRejectsFractions()
    {
        JsonReader reader(QJsonDocument::fromJson(R"({"a":4,"b":3.5})").object());
        // ok() is asked between the two reads because they share one reader. The whole number 4
        // passes, while 3.5 is refused and not cut to 3.
        QCOMPARE(reader.integerOr(QStringLiteral("a"), 0), 4);
        QVERIFY(reader.ok());
        QCOMPARE(reader.integer(QStringLiteral("b")), std::nullopt);
        QVERIFY(!reader.ok());
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
