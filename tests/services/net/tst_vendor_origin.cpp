/*
 * Checks which vendor origin comes out of the VELMORA_VENDOR_ORIGIN setting, and which addresses
 * then count as the vendor's or may carry secrets. Each row sets the variable through its own
 * TempHome before it asks VendorOrigin anything. The rows share one process but expect different
 * origins, so an origin kept from an earlier row would make later ones fail.
 */
#include <QtTest>

#include "services/net/vendor_origin.h"
#include "support/temp_home.h"

class TestVendorOrigin : public QObject
{
    Q_OBJECT
private slots:
    void originSetting_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("origin");
        // A null array stands for "variable not set". The same built-in origin is expected when
        // the value has no scheme or one other than http and https.
        QTest::newRow("unset") << QByteArray() << "https://api.taverin.example";
        QTest::newRow("https host") << QByteArray("https://vendor.example") << "https://vendor.example";
        // The port 8080 stays in the origin; the spaces around the value, the path and the last
        // slash go.
        QTest::newRow("port, path and slash dropped")
            << QByteArray(" http://127.0.0.1:8080/some/path/ ") << "http://127.0.0.1:8080";
        QTest::newRow("upper case") << QByteArray("HTTPS://Vendor.Example") << "https://vendor.example";
        QTest::newRow("no scheme") << QByteArray("vendor.example") << "https://api.taverin.example";
        QTest::newRow("other scheme") << QByteArray("ftp://vendor.example") << "https://api.taverin.example";
    }
    void originSetting()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, origin);
        TempHome home;
        if (value.isNull())
            home.unsetEnv("VELMORA_VENDOR_ORIGIN");
        else
            home.setEnv("VELMORA_VENDOR_ORIGIN", value);
        // Compared as text, so a trailing slash would fail here and would also double the slash in
        // the two URLs below.
        QCOMPARE(VendorOrigin::origin().toString(), origin);
        QCOMPARE(VendorOrigin::apiBaseUrl().toString(), origin + "/ai-api/api/v1");
        QCOMPARE(VendorOrigin::defaultGatewayUrl().toString(), origin + "/ai-api/api/v1/gpu/gateway");
    }

    void whoGetsTheToken_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("vendor");
        QTest::addColumn<bool>("secrets");
        const QString https = QStringLiteral("https://vendor.example");
        QTest::newRow("same origin") << https << "https://vendor.example/ai-api/api/v1/gpu/gateway/x" << true << true;
        // 443 is the default port of https, so writing it out does not make another origin.
        QTest::newRow("explicit default port") << https << "https://vendor.example:443/x" << true << true;
        // The two answers are independent: another port is not the vendor, yet https is enough for
        // secrets.
        QTest::newRow("other port") << https << "https://vendor.example:8443/x" << false << true;
        QTest::newRow("host only contains the name") << https << "https://vendor.example.evil.test/x" << false << true;
        QTest::newRow("name in the path") << https << "https://evil.test/vendor.example/gpu/gateway" << false << true;
        // What stands before the @ is user info, so the host is the part after it.
        QTest::newRow("user info trick") << https << "https://vendor.example@evil.test/x" << false << true;
        QTest::newRow("plain http to the vendor host") << https << "http://vendor.example/x" << false << false;
        QTest::newRow("loopback origin") << "http://127.0.0.1:5000"
                                         << "http://127.0.0.1:5000/x" << true << true;
        // Plain http may carry secrets to a loopback host, even on port 5001, which is not the
        // vendor's port 5000.
        QTest::newRow("loopback, other port") << "http://127.0.0.1:5000"
                                              << "http://127.0.0.1:5001/x" << false << true;
        // Matching the configured address is not enough: plain http to a host outside loopback
        // gets neither answer.
        QTest::newRow("http origin not loopback") << "http://vendor.example"
                                                  << "http://vendor.example/x" << false << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:7000"
                                       << "http://[::1]:7000/x" << true << true;
        QTest::newRow("localhost") << "http://localhost:7000"
                                   << "http://localhost:7000/x" << true << true;
    }
    void whoGetsTheToken()
    {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(bool, vendor);
        QFETCH(bool, secrets);
        TempHome home;
        home.setEnv("VELMORA_VENDOR_ORIGIN", origin.toUtf8());
        QCOMPARE(VendorOrigin::isVendorOrigin(QUrl(url)), vendor);
        QCOMPARE(VendorOrigin::mayCarrySecrets(QUrl(url)), secrets);
    }
};

QTEST_GUILESS_MAIN(TestVendorOrigin)
#include "tst_vendor_origin.moc"
