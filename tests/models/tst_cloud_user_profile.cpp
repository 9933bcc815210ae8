/*
 * Checks how a cloud user profile is read from JSON, written back, and judged to be customised or
 * not. A wrong type makes fromJson return an empty optional and fill the error text it was given,
 * instead of throwing. Tests of good input go through read and mostly dereference the result at
 * once; the failure test calls fromJson itself because it needs the message.
 */
#include <QJsonDocument>
#include <QtTest>

#include "models/cloud_user_profile.h"

namespace {
// Malformed text becomes an empty object, which reads as a profile of defaults, so a typo in a
// test shows up as a wrong value and not as an empty optional.
std::optional<CloudUserProfile> read(const QByteArray &json)
{
    return CloudUserProfile::fromJson(QJsonDocument::fromJson(json).object());
}
} // namespace

class TestCloudUserProfile : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        const auto profile = read("{}");
        QVERIFY(profile);
        QCOMPARE(profile->id, QString());
        QCOMPARE(profile->username, QStringLiteral("user"));
        QVERIFY(profile->isPublicProfile);
        QCOMPARE(profile->storageQuotaGB, 20.0);
        QCOMPARE(profile->storageUsedGB, 0.0);
        QCOMPARE(profile->credits, 0);
        QCOMPARE(profile->displayName, std::nullopt);
    }

    void ids_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        // The numeric _id 42 is turned into the text "42" and takes precedence over id.
        QTest::newRow("_id wins, numbers as text") << QByteArray(R"({"_id":42,"id":"x"})") << "42";
        QTest::newRow("id when no _id") << QByteArray(R"({"id":"abc"})") << "abc";
        // A null _id counts as absent, so the read moves on to id.
        QTest::newRow("null _id") << QByteArray(R"({"_id":null,"id":"abc"})") << "abc";
        QTest::newRow("flag as text") << QByteArray(R"({"id":true})") << "true";
    }
    void ids()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QCOMPARE(read(json)->id, id);
    }

    void numbers()
    {
        // Fractions are dropped toward zero: 12.9 gives 12, and below, -3.7 gives -3 and not -4.
        // Values beyond 64 bits stop at the largest one.
        QCOMPARE(read(R"({"credits":12.9})")->credits, 12);
        QCOMPARE(read(R"({"credits":-3.7})")->credits, -3);
        QCOMPARE(read(R"({"credits":1e300})")->credits, std::numeric_limits<qint64>::max());
        QCOMPARE(read(R"({"storageQuotaGB":50})")->storageQuotaGB, 50.0);
    }

    void wrongKindsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("credits text") << QByteArray(R"({"credits":"5"})");
        QTest::newRow("username number") << QByteArray(R"({"username":5})");
        QTest::newRow("public text") << QByteArray(R"({"isPublicProfile":"true"})");
        QTest::newRow("bio list") << QByteArray(R"({"bio":[]})");
    }
    void wrongKindsFail()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!CloudUserProfile::fromJson(QJsonDocument::fromJson(json).object(), &error));
        QVERIFY(!error.isEmpty());
    }

    void customProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("custom");
        QTest::newRow("nothing") << QByteArray(R"({"username":"ann"})") << false;
        QTest::newRow("display name is the handle") << QByteArray(R"({"username":"ann","displayName":"ann"})") << false;
        // The display name is compared with the username case-sensitively, so Ann counts as a
        // customisation of ann.
        QTest::newRow("differs in case") << QByteArray(R"({"username":"ann","displayName":"Ann"})") << true;
        QTest::newRow("empty bio") << QByteArray(R"({"bio":""})") << false;
        QTest::newRow("bio") << QByteArray(R"({"bio":"hi"})") << true;
        QTest::newRow("avatar") << QByteArray(R"({"avatarUrl":"a.png"})") << true;
    }
    void customProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, custom);
        QCOMPARE(read(json)->hasCustomProfile(), custom);
    }

    void roundTrip()
    {
        // isPublicProfile is false because its default is true: if toJson left the key out, the
        // second read would give true and the comparison would fail.
        const auto profile = read(
            R"({"_id":"7","username":"bo","email":"b@x.y","bio":"b","credits":3,"isPublicProfile":false})");
        // Compares two optionals, so a second read that fails differs from the profile as well.
        QCOMPARE(CloudUserProfile::fromJson(profile->toJson()), profile);
    }
};

QTEST_GUILESS_MAIN(TestCloudUserProfile)
#include "tst_cloud_user_profile.moc"
