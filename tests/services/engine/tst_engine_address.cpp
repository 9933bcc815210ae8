// The engine address object: one changed() per change, none for a value it already
// holds, and the services record's own address or the studio's default.
#include <QSignalSpy>
#include <QtTest>

#include <functional>

#include "services/studio_services.h"
#include "services/engine/engine_address.h"

using Change = std::function<void(EngineAddress &)>;
// Test table cells are stored by meta type, so a whole mutation can be a column that QFETCH hands
// back as a callable.
Q_DECLARE_METATYPE(Change)

class TestEngineAddress : public QObject
{
    Q_OBJECT
private slots:
    // Each count is relative to a fresh, default address, so the rows pin its defaults too: a base
    // URL on port 8000, no gateway, mock mode off and a fallback list that is not empty.
    void signalsOnlyChanges_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("count");
        const QString local = QStringLiteral("http://127.0.0.1:8000");
        QTest::newRow("base") << Change([](EngineAddress &a) { a.setBaseUrl("http://127.0.0.1:9"); }) << 1;
        QTest::newRow("same base") << Change([local](EngineAddress &a) { a.setBaseUrl(local); }) << 0;
        QTest::newRow("local") << Change([](EngineAddress &a) { a.setLocalUrl("http://127.0.0.1:9"); }) << 1;
        QTest::newRow("gateway") << Change([](EngineAddress &a) { a.setCloudUrl(QStringLiteral("https://gw")); }) << 1;
        QTest::newRow("no gateway again") << Change([](EngineAddress &a) { a.setCloudUrl(std::nullopt); }) << 0;
        // An empty string is still a set optional, which differs from the default nullopt, so it
        // counts as a change.
        QTest::newRow("empty gateway") << Change([](EngineAddress &a) { a.setCloudUrl(QString()); }) << 1;
        QTest::newRow("mock") << Change([](EngineAddress &a) { a.setMockMode(true); }) << 1;
        QTest::newRow("fallbacks") << Change([](EngineAddress &a) { a.setLocalFallbackUrls({}); }) << 1;
        QTest::newRow("same state") << Change([](EngineAddress &a) { a.setState({}); }) << 0;
        // Base URL and fallbacks both differ from the defaults, yet replacing them together must
        // give one signal, not one per field.
        QTest::newRow("state at once") << Change([](EngineAddress &a) {
            a.setState(EngineAddress::onlyLocal("http://127.0.0.1:9"));
        }) << 1;
        QTest::newRow("twice the same") << Change([](EngineAddress &a) {
            a.setBaseUrl("http://127.0.0.1:9");
            a.setBaseUrl("http://127.0.0.1:9");
        }) << 1;
    }
    void signalsOnlyChanges()
    {
        QFETCH(Change, change);
        QFETCH(int, count);
        EngineAddress address;
        QSignalSpy changed(&address, &EngineAddress::changed);
        change(address);
        QCOMPARE(changed.count(), count);
    }

    void onlyLocalIsTheLoneEngine()
    {
        const EngineAddress::State state = EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(state.baseUrl, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(state.localUrl, QStringLiteral("http://127.0.0.1:9"));
        QVERIFY(!state.cloudUrl);
        QVERIFY(!state.mockMode);
        QVERIFY(state.localFallbackUrls.isEmpty());
    }

    void recordHandsItsOwnAddress()
    {
        EngineAddress own;
        // Compares addresses, not values: the reference must be to own, although the record itself
        // is a temporary.
        QCOMPARE(&StudioServices{.address = &own}.engineAddress(), &own);
        // Has to run before the record below is installed: from then on current() yields own,
        // while an empty record still yields the shared default.
        QCOMPARE(&StudioServices{}.engineAddress(), &StudioServices::current().engineAddress());
        // Declared after own, so it is destroyed first and the installed pointer does not dangle.
        ScopedStudioServices installed({.address = &own});
        QCOMPARE(&StudioServices::current().engineAddress(), &own);
    }
};

QTEST_GUILESS_MAIN(TestEngineAddress)
#include "tst_engine_address.moc"
