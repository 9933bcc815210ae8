/*
 * Passes instance JSON to gatewayAddressOf with the vendor origin set in the environment, and
 * compares the URL with the row's expectation. A non-empty gatewayUrl decides alone;
 * pythonEngineUrl counts when gatewayUrl is missing or empty. The address taken must agree with
 * the origin in scheme, host and port and carry no user info.
 */
#include <QtTest>

#include "services/net/gateway_address.h"
#include "services/net/vendor_origin.h"

// Which instance address becomes the studio's engine address (and so gets the token):
// only one on the vendor origin, parsed; look-alikes become the default gateway.
class TestGatewayAddress : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QJsonObject>("instance");
        QTest::addColumn<QString>("expected"); // empty: the default gateway
        const QString vendor = "https://vendor.example";
        QTest::newRow("gateway on the origin")
            << vendor << QJsonObject{{"gatewayUrl", "https://vendor.example/ai-api/api/v1/gpu/gateway/i1"}}
            << "https://vendor.example/ai-api/api/v1/gpu/gateway/i1";
        // Host names ignore case, and QUrl stores them in lower case, hence the changed spelling
        // in the result.
        QTest::newRow("host case-folded")
            << vendor << QJsonObject{{"gatewayUrl", "https://VENDOR.example/gw"}} << "https://vendor.example/gw";
        // Port 443 is the default of https, so this is the same origin; the port stays in the text
        // because the address is not rewritten.
        QTest::newRow("explicit default port") << vendor << QJsonObject{{"gatewayUrl", "https://vendor.example:443/gw"}}
                                               << "https://vendor.example:443/gw";
        QTest::newRow("engine url when no gateway")
            << vendor << QJsonObject{{"pythonEngineUrl", "https://vendor.example/e"}} << "https://vendor.example/e";
        QTest::newRow("empty gateway falls to engine url")
            << vendor << QJsonObject{{"gatewayUrl", ""}, {"pythonEngineUrl", "https://vendor.example/e"}}
            << "https://vendor.example/e";
        // A gatewayUrl that is present but refused ends the search, even though the second address
        // would pass.
        QTest::newRow("bad gateway is not rescued by engine url")
            << vendor
            << QJsonObject{{"gatewayUrl", "https://evil.example/gpu/gateway"},
                           {"pythonEngineUrl", "https://vendor.example/e"}}
            << "";
        QTest::newRow("missing") << vendor << QJsonObject{} << "";
        QTest::newRow("not text") << vendor << QJsonObject{{"gatewayUrl", 42}} << "";
        QTest::newRow("suffix look-alike")
            << vendor << QJsonObject{{"gatewayUrl", "https://vendor.example.evil/gpu/gateway"}} << "";
        QTest::newRow("path look-alike") << vendor << QJsonObject{{"gatewayUrl", "https://evil.example/gpu/gateway"}}
                                         << "";
        QTest::newRow("host in the path")
            << vendor << QJsonObject{{"gatewayUrl", "https://evil.example/vendor.example/gpu/gateway"}} << "";
        // Everything before the @ is user info; the host is evil.example.
        QTest::newRow("userinfo trick") << vendor
                                        << QJsonObject{{"gatewayUrl",
                                                        "https://vendor.example@evil.example/gpu/gateway"}}
                                        << "";
        // The host is right here, and the user info alone is enough to refuse the address.
        QTest::newRow("userinfo on the vendor")
            << vendor << QJsonObject{{"gatewayUrl", "https://me:pw@vendor.example/gpu/gateway"}} << "";
        QTest::newRow("plain http remote")
            << vendor << QJsonObject{{"gatewayUrl", "http://vendor.example/gpu/gateway"}} << "";
        QTest::newRow("other port") << vendor << QJsonObject{{"gatewayUrl", "https://vendor.example:8443/gpu/gateway"}}
                                    << "";
        QTest::newRow("other scheme") << vendor << QJsonObject{{"gatewayUrl", "wss://vendor.example/gpu/gateway"}}
                                      << "";
        QTest::newRow("relative") << vendor << QJsonObject{{"gatewayUrl", "/gpu/gateway"}} << "";
        // With a loopback origin plain http is accepted, but the port still has to match: 9 passes
        // and 10 does not.
        const QString loopback = "http://127.0.0.1:9";
        QTest::newRow("loopback origin") << loopback << QJsonObject{{"gatewayUrl", "http://127.0.0.1:9/gw"}}
                                         << "http://127.0.0.1:9/gw";
        QTest::newRow("loopback other port") << loopback << QJsonObject{{"gatewayUrl", "http://127.0.0.1:10/gw"}} << "";
        QTest::newRow("loopback look-alike")
            << loopback << QJsonObject{{"gatewayUrl", "http://127.0.0.1.evil.example:9/gw"}} << "";
    }
    void rule()
    {
        QFETCH(QString, origin);
        QFETCH(QJsonObject, instance);
        QFETCH(QString, expected);
        // Set before the call, because the origin is taken from the environment and rows use
        // different ones.
        qputenv(VendorOrigin::environmentVariable, origin.toUtf8());
        const QUrl got = gatewayAddressOf(instance);
        if (expected.isEmpty()) {
            QCOMPARE(got, VendorOrigin::defaultGatewayUrl());
            // The default is also spelled out from the origin, so an error inside
            // defaultGatewayUrl cannot hide by being on both sides of the comparison.
            QCOMPARE(got.toString(), origin + "/ai-api/api/v1/gpu/gateway");
        } else {
            QCOMPARE(got.toString(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestGatewayAddress)
#include "tst_gateway_address.moc"
