/*
 * Runs an ApiService against small HTTP servers inside the test process and checks how it probes
 * for a healthy engine, which address it records, which headers it sends and how it reads model
 * answers. The address object is shared: a test points it at a scripted server, builds the service
 * on it, waits for the returned task through AwaitTask::run, then reads results back from the
 * service, the address and the server's request log. Server replies, the vendor origin and tuned
 * options have to be in place before the call they affect. The setup and cleanup hooks reset the
 * address, the temporary home and the session, so no test depends on an earlier one.
 */
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/loopback_port.h"
#include "support/raw_socket_server.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

namespace {
// Puts the session of the current StudioServices into a known state and waits until that is done.
// It logs out first, so a token from an earlier case cannot linger; an empty token therefore just
// means signed out.
void setSessionToken(const QString &token)
{
    auto *session = StudioServices::current().authService();
    AwaitTask::run(session->logout());
    if (!token.isEmpty())
        AwaitTask::run(session->adoptLegacyAccessToken(token));
}

// Builds one entry of a model list with valid defaults. Inserting replaces an existing key, so
// {"is_active", 1} turns the valid true into a number, while {"gated", "yes"} adds a field the
// defaults lack. A test row thus names only what differs.
QJsonObject model(const QJsonObject &extra)
{
    QJsonObject object{{"id", "sdxl"}, {"label", "SDXL"}, {"is_active", true}, {"is_downloaded", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
} // namespace

// Qt Test runs init() and cleanup() around each test function, and again for each row of a
// function that has a matching _data() function. The rows are fetched by column name with QFETCH,
// so the names there must match those given to addColumn.
class TestApiServiceHealth : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that each case can have a home of its own, created in init() and released
    // in cleanup().
    std::unique_ptr<TempHome> m_home;
    // One object for the whole run, and every ApiService here is built on it. A change made by a
    // test is seen by the service, and an address found by a probe is seen by the test.
    EngineAddress m_address;

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // Several tests never set the local address themselves and later expect exactly this one,
        // as proof that a probe left it alone.
        m_address.setState(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:8000")));
        setSessionToken({});
    }

    void cleanup()
    {
        // The session is logged out while the temporary home still exists; keep this before the
        // reset.
        setSessionToken({});
        m_home.reset();
    }

    // The engine answers only on the second port: the first (silent) is tried twice with
    // the pause between, then the fallback wins and becomes the shared address.
    void fallsBackToTheOtherLocalPort()
    {
        // This server takes connections but stays silent, so each try has to run into the
        // healthLocal limit instead of failing at once.
        RawSocketServer broken(RawSocketServer::Behaviour::Stall);
        QVERIFY(broken.start());
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("GET", "/health", 200, {{"device_name", "CPU"}});
        m_address.setBaseUrl(broken.origin().toString());
        m_address.setLocalUrl(m_address.baseUrl());
        // The silent port is listed again behind the engine. The engine answers first, so the two
        // connections counted below are just the two tries on the base address.
        m_address.setLocalFallbackUrls({engine.origin().toString(), broken.origin().toString()});

        ApiService api(m_address);
        // Options are read as a copy, changed and set back as a whole, so limits not mentioned
        // here keep their values. This has to happen before the probe starts.
        auto tuned = api.options();
        tuned.healthLocal = 100ms;
        tuned.healthRetryPause = 200ms;
        api.setOptions(tuned);
        // Created after the address is set up, so the setters above are not counted and the single
        // change comes from the probe.
        QSignalSpy changed(&m_address, &EngineAddress::changed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(AwaitTask::run(api.checkHealth()));
        // Nominally 100 + 200 + 100 = 400 ms; the bound of 380 leaves 20 ms for timers that fire a
        // little early.
        QVERIFY(clock.elapsed() >= 2 * 100 + 180); // two timed-out tries and the pause
        QCOMPARE(changed.count(), 1);              // the answering port becomes the address at once
        QCOMPARE(broken.connections(), 2);
        QCOMPARE(engine.count("/health"), 1);
        QCOMPARE(m_address.baseUrl(), engine.origin().toString());
        QCOMPARE(m_address.localUrl(), engine.origin().toString());
        QVERIFY(!m_address.cloudUrl());
        QCOMPARE(api.deviceName(), std::optional<QString>("CPU"));
        // The probe asks the server not to keep the connection open.
        QCOMPARE(engine.requests("/health").first().header("connection"), QByteArray("close"));
    }

    // With nobody listening on the base address or the fallback, the probe reports false and
    // writes neither address: baseUrl keeps the closed port and localUrl the value from init().
    void refusedEverywhereLeavesTheAddress()
    {
        const QString closed = loopbackOrigin(unusedLoopbackPort());
        m_address.setBaseUrl(closed);
        m_address.setLocalFallbackUrls({loopbackOrigin(unusedLoopbackPort())});
        ApiService api(m_address);
        auto tuned = api.options();
        // Both tries are still made, so a short pause keeps the test quick.
        tuned.healthRetryPause = 10ms;
        api.setOptions(tuned);
        QVERIFY(!AwaitTask::run(api.checkHealth()));
        QCOMPARE(m_address.baseUrl(), closed);
        QCOMPARE(m_address.localUrl(), QStringLiteral("http://127.0.0.1:8000"));
    }

    // A remote address is tried alone, twice; the local ports are never asked.
    void remoteAddressIsProbedAlone()
    {
        FakeHttpServer gateway;
        QVERIFY(gateway.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const quint16 port = gateway.serverPorts().value(0);
        gateway.replyJson("GET", "/health", 500, {});
        FakeHttpServer local;
        QVERIFY(local.start());
        // This server would answer with success, so a probe that wrongly fell back to it would
        // return true and move the base address.
        local.replyJson("GET", "/health", 200, {});
        const QString remote = QStringLiteral("http://127.0.0.2:%1").arg(port);
        m_address.setBaseUrl(remote);
        m_address.setLocalFallbackUrls({local.origin().toString()});

        ApiService api(m_address);
        QVERIFY(!AwaitTask::run(api.checkHealth()));
        QCOMPARE(gateway.count("/health"), 2);
        QCOMPARE(local.count("/health"), 0);
        QCOMPARE(m_address.baseUrl(), remote);

        // The same service is asked again, now with a healthy gateway. Only this success writes
        // the cloud address.
        gateway.replyJson("GET", "/health", 200, {});
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QCOMPARE(m_address.cloudUrl(), std::optional<QString>(remote));
        QCOMPARE(m_address.localUrl(), QStringLiteral("http://127.0.0.1:8000"));
    }

    // Another status is followed by the second try at once, without the pause.
    void statusErrorRetriesWithoutPause()
    {
        FakeHttpServer engine;
        QVERIFY(engine.start());
        // Counts the requests so the handler can fail the first with 503 and answer later ones
        // with 200; the final value of 2 shows that one retry was enough.
        int calls = 0;
        engine.on("GET", "/health", [&calls](const RecordedRequest &) {
            return ++calls == 1 ? ScriptedResponse::json(503, QJsonObject{})
                                : ScriptedResponse::json(200, QJsonObject{});
        });
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        auto tuned = api.options();
        // Longer than the whole test may take: had the probe waited for the pause, the elapsed
        // time would reach 5000 ms and the check below would fail.
        tuned.healthRetryPause = 5s;
        api.setOptions(tuned);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(calls, 2);
    }

    // A JSON object whose fields have the right types decides the name: device_name sets it, and
    // its absence clears it. An answer of another shape still counts as healthy but leaves the
    // earlier name in place.
    void deviceNameFromTheBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected"); // "<null>" for none
        QTest::newRow("named") << QByteArray(R"({"device_name":"RTX 4090"})") << QByteArray("application/json")
                               << "RTX 4090";
        QTest::newRow("plain ok keeps it") << QByteArray("ok") << QByteArray("text/plain") << "previous";
        // The wrongly typed device spoils the whole body, so the valid device_name "X" next to it
        // is not taken either.
        QTest::newRow("device of wrong type keeps it")
            << QByteArray(R"({"device":3,"device_name":"X"})") << QByteArray("application/json") << "previous";
        QTest::newRow("device text is fine")
            << QByteArray(R"({"device":"cuda","device_name":"X"})") << QByteArray("application/json") << "X";
        QTest::newRow("no name clears it")
            << QByteArray(R"({"status":"ok"})") << QByteArray("application/json") << "<null>";
        QTest::newRow("array keeps it") << QByteArray("[1]") << QByteArray("application/json") << "previous";
    }
    void deviceNameFromTheBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        FakeHttpServer engine;
        QVERIFY(engine.start());
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        // The first probe plants a name, so the second can show whether its body replaces, keeps
        // or clears it. Without it, "kept" and "cleared" would look the same.
        engine.replyJson("GET", "/health", 200, {{"device_name", "previous"}});
        QVERIFY(AwaitTask::run(api.checkHealth()));
        engine.reply("GET", "/health", ScriptedResponse::text(200, body, contentType));
        QVERIFY(AwaitTask::run(api.checkHealth()));
        if (expected == QLatin1String("<null>"))
            QVERIFY(!api.deviceName());
        else
            QCOMPARE(api.deviceName(), std::optional<QString>(expected));
    }

    // The engine manager's probe looks at the local addresses only and leaves a cloud
    // address alone.
    void localProbeNeverTouchesTheCloudAddress()
    {
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("GET", "/health", 200, {});
        // Names under .invalid are reserved and do not resolve, so a probe sent here could not
        // succeed.
        const QString gateway = QStringLiteral("https://gpu.example.invalid/ai-api/api/v1/gpu/gateway");
        m_address.setBaseUrl(gateway);
        m_address.setCloudUrl(gateway);
        m_address.setLocalUrl(engine.origin().toString());
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.checkLocalHealth()));
        QCOMPARE(m_address.baseUrl(), gateway);
        QCOMPARE(m_address.localUrl(), engine.origin().toString());
        QCOMPARE(engine.count("/health"), 1);
    }

    // A probe that started on the local address must not take back a cloud address that
    // was set while it waited for the engine; it still records the local engine.
    void probeKeepsAnAddressSetWhileItRan_data()
    {
        QTest::addColumn<bool>("localOnly");
        QTest::newRow("engine manager's probe") << true;
        QTest::newRow("health tick's probe") << false;
    }
    void probeKeepsAnAddressSetWhileItRan()
    {
        QFETCH(bool, localOnly);
        FakeHttpServer engine;
        QVERIFY(engine.start());
        ScriptedResponse slow = ScriptedResponse::json(200, QJsonObject{});
        // The reply is held back so that the address can change while the request is still
        // waiting.
        slow.delayMs = 100;
        engine.reply("GET", "/health", slow);
        m_address.setBaseUrl(engine.origin().toString());
        // Deliberately different from the engine's origin, so the last comparison proves that the
        // probe wrote the local address.
        m_address.setLocalUrl(QStringLiteral("http://127.0.0.1:8000"));
        ApiService api(m_address);
        // A QCoro task starts running when it is called, so the probe has already begun on the
        // local address. The setters below run before control returns to the event loop, hence
        // before the answer can be handled.
        auto probe = localOnly ? api.checkLocalHealth() : api.checkHealth();
        const QString gateway = QStringLiteral("https://gpu.example.invalid/ai-api/api/v1/gpu/gateway");
        m_address.setBaseUrl(gateway);
        m_address.setCloudUrl(gateway);
        QVERIFY(AwaitTask::run(std::move(probe)));
        QCOMPARE(m_address.baseUrl(), gateway);
        QCOMPARE(m_address.cloudUrl(), std::optional<QString>(gateway));
        QCOMPARE(m_address.localUrl(), engine.origin().toString());
    }

    // A gateway on the vendor origin is never the local engine, also when that origin is
    // on this computer (stand-ins, tests): a probe that finds it records it as the cloud
    // address only, and the local engine's own address stays.
    void vendorOnLoopbackIsNeverTheLocalEngine()
    {
        FakeHttpServer vendor;
        QVERIFY(vendor.start());
        vendor.replyJson("GET", "/ai-api/api/v1/gpu/gateway/health", 200, {{"device_name", "RTX 4090"}});
        // The origin contains the port the server was given, so it can be set only after start(),
        // and it must be set before the address is classified or probed.
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", vendor.origin().toString().toUtf8());
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("GET", "/health", 200, {{"device_name", "CPU"}});
        const QString gateway = vendor.origin().toString() + QStringLiteral("/ai-api/api/v1/gpu/gateway");
        // Both addresses are on loopback; what sets them apart is that the first lies on the
        // vendor origin.
        QVERIFY(!ApiService::isLocalAddress(gateway));
        QVERIFY(ApiService::isLocalAddress(engine.origin().toString()));
        m_address.setLocalUrl(engine.origin().toString());
        // The engine is offered as a fallback and would answer, which gives the zero request count
        // at the end its meaning.
        m_address.setLocalFallbackUrls({engine.origin().toString()});
        m_address.setBaseUrl(gateway);
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QCOMPARE(m_address.baseUrl(), gateway);
        QCOMPARE(m_address.cloudUrl(), std::optional<QString>(gateway));
        QCOMPARE(m_address.localUrl(), engine.origin().toString());
        // Only the gateway was probed: the local engine is not a fallback of a gateway.
        QCOMPARE(engine.count("/health"), 0);
    }

    // The token depends on the origin of the base address alone. A familiar gateway path on
    // another host does not earn it, nor does the vendor origin appearing as text inside a path,
    // which a plain substring search would accept.
    void headersFollowTheVendorOrigin_data()
    {
        QTest::addColumn<QString>("address"); // "<vendor>" stands for the vendor origin
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("carriesToken");
        QTest::newRow("local engine") << "http://127.0.0.1:8000"
                                      << "tok" << false;
        QTest::newRow("vendor gateway") << "<vendor>/ai-api/api/v1/gpu/gateway"
                                        << "tok" << true;
        QTest::newRow("vendor gateway, no token") << "<vendor>/ai-api/api/v1/gpu/gateway"
                                                  << "" << false;
        QTest::newRow("gateway path on another host") << "https://evil.example/gpu/gateway"
                                                      << "tok" << false;
        QTest::newRow("vendor host in the path") << "https://evil.example/<vendor>"
                                                 << "tok" << false;
    }
    void headersFollowTheVendorOrigin()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(bool, carriesToken);
        FakeHttpServer vendor;
        QVERIFY(vendor.start());
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", vendor.origin().toString().toUtf8());
        setSessionToken(token);
        // The placeholder is filled in here because the vendor's port is not known when the rows
        // are built.
        m_address.setBaseUrl(address.replace(QStringLiteral("<vendor>"), vendor.origin().toString()));
        const ApiService::Headers headers = ApiService(m_address).buildHeaders();
        QCOMPARE(headers.value(0), qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // Content-Type comes first in every case; the bearer header is a second entry that is left
        // out entirely, not sent empty, when there is no token or the origin is another one.
        QCOMPARE(headers.size(), carriesToken ? 2 : 1);
        if (carriesToken)
            QCOMPARE(headers.value(1).second, QByteArray("Bearer ") + token.toUtf8());
    }

    // Checks the header rule on real requests. One service probes the vendor and then a local
    // engine, so the token has to be decided again for each request and not once at construction.
    void healthProbeCarriesTheTokenOnlyToTheVendor()
    {
        FakeHttpServer vendor;
        QVERIFY(vendor.start());
        vendor.replyJson("GET", "/ai-api/api/v1/gpu/gateway/health", 200, {});
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", vendor.origin().toString().toUtf8());
        setSessionToken(QStringLiteral("secret-token"));
        m_address.setBaseUrl(vendor.origin().toString() + QStringLiteral("/ai-api/api/v1/gpu/gateway"));
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QCOMPARE(vendor.requests().last().header("authorization"), QByteArray("Bearer secret-token"));

        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("GET", "/health", 200, {});
        m_address.setBaseUrl(engine.origin().toString());
        QVERIFY(AwaitTask::run(api.checkHealth()));
        QVERIFY(engine.requests().last().header("authorization").isEmpty());
    }

    // The list is all or nothing: one entry with a wrongly typed field, or one that is no object,
    // yields zero models even when a valid entry stands before it. A missing or null "models" key
    // gives an empty list, and unknown fields such as "note" are ignored.
    void modelList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("count");
        const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
        QTest::newRow("two models") << json(
            {{"models",
              QJsonArray{model({}),
                         model({{"family", "flux"}, {"default_steps", 28}, {"gated", false}, {"note", "n"}})}}})
                                    << 200 << 2;
        QTest::newRow("no models key") << json({}) << 200 << 0;
        QTest::newRow("null models") << json({{"models", QJsonValue::Null}}) << 200 << 0;
        QTest::newRow("gated as text fails the list")
            << json({{"models", QJsonArray{model({}), model({{"gated", "yes"}})}}}) << 200 << 0;
        QTest::newRow("default guidance as text")
            << json({{"models", QJsonArray{model({{"default_guidance", "7"}})}}}) << 200 << 0;
        QTest::newRow("entry not an object") << json({{"models", QJsonArray{model({}), 3}}}) << 200 << 0;
        QTest::newRow("models not a list") << json({{"models", "many"}}) << 200 << 0;
        QTest::newRow("is_active as number") << json({{"models", QJsonArray{model({{"is_active", 1}})}}}) << 200 << 0;
        // The body is a valid list, so the status alone is what empties the result.
        QTest::newRow("server error") << json({{"models", QJsonArray{model({})}}}) << 500 << 0;
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << 0;
    }
    void modelList()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, count);
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.reply("GET", "/models/available", ScriptedResponse::text(status, body, "application/json"));
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        const QList<AvailableModelInfo> models = AwaitTask::run(api.getAvailableModels());
        QCOMPARE(models.size(), count);
        // The expected values are the defaults from model({}): id, label, active and not
        // downloaded.
        if (count > 0)
            QCOMPARE(models.first(), (AvailableModelInfo{"sdxl", "SDXL", true, false}));
        QCOMPARE(engine.requests("/models/available").first().header("content-type"), QByteArray("application/json"));
    }

    // Absent fields are no error, unlike wrongly typed ones: missing texts become empty strings
    // and a missing flag becomes false.
    void modelEntryWithoutNamesHasEmptyTexts()
    {
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("GET", "/models/available", 200,
                         {{"models", QJsonArray{QJsonObject{{"is_downloaded", true}}}}});
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        const auto models = AwaitTask::run(api.getAvailableModels());
        QCOMPARE(models, (QList<AvailableModelInfo>{{"", "", false, true}}));
    }

    // A refused connection gives an empty list without a log line, as when no engine is running.
    // An engine that answers with something unusable also gives an empty list, but is logged once.
    void modelListFailuresAreLoggedUnlessRefused()
    {
        LogCapture log;
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.getAvailableModels()).isEmpty());
        QVERIFY(log.matching("Failed to fetch available models").isEmpty());

        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.reply("GET", "/models/available", ScriptedResponse::text(200, "nope", "text/plain"));
        m_address.setBaseUrl(engine.origin().toString());
        QVERIFY(AwaitTask::run(api.getAvailableModels()).isEmpty());
        QCOMPARE(log.matching("[ApiService] Failed to fetch available models: ").size(), 1);
    }

    // A JSON answer far beyond what a model list can be is a failure, not a list.
    void oversizedModelListIsRefused()
    {
        LogCapture log;
        FakeHttpServer engine;
        QVERIFY(engine.start());
        QJsonObject answer{{"models", QJsonArray{model({})}}};
        // 6 * 1024 * 1024 is 6,291,456 characters of one byte each, so the body exceeds 6 MiB. It
        // stays well-formed and holds one valid model, which leaves size as the only reason to
        // reject it.
        answer.insert("padding", QString(6 * 1024 * 1024, QLatin1Char('x')));
        engine.replyJson("GET", "/models/available", 200, answer);
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.getAvailableModels()).isEmpty());
        const QStringList lines = log.matching("[ApiService] Failed to fetch available models: ");
        QCOMPARE(lines.size(), 1);
        // The wording is checked so that a parse failure, which has the same log prefix, cannot
        // pass for the size limit.
        QVERIFY2(lines.first().contains("too large"), qPrintable(lines.first()));
    }

    // Success means exactly 200; another status of the 2xx range counts as failure.
    void switchModel_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expected");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201 is not 200") << 201 << false;
        QTest::newRow("500") << 500 << false;
    }
    void switchModel()
    {
        QFETCH(int, status);
        QFETCH(bool, expected);
        FakeHttpServer engine;
        QVERIFY(engine.start());
        engine.replyJson("POST", "/models/switch", status, {});
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        QCOMPARE(AwaitTask::run(api.switchModel(QStringLiteral("black-forest-labs/FLUX.1-Kontext-dev"))), expected);
        const RecordedRequest seen = engine.requests("/models/switch").first();
        // Compares raw bytes: one key, compact JSON, and the slash in the model id sent unescaped.
        QCOMPARE(seen.body, QByteArray(R"({"model_id":"black-forest-labs/FLUX.1-Kontext-dev"})"));
    }

    // Unlike fetching the model list, a switch that meets a refused connection is logged.
    void switchModelUnreachableLogs()
    {
        LogCapture log;
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        ApiService api(m_address);
        QVERIFY(!AwaitTask::run(api.switchModel(QStringLiteral("x"))));
        QCOMPARE(log.matching("[ApiService] Failed to switch model: ").size(), 1);
    }

    // Each object has its own connections: a call that hangs on one never holds back a
    // probe of another, even beyond the per-host connection limit.
    void longCallsDoNotBlockAnotherObjectsProbe()
    {
        FakeHttpServer engine;
        QVERIFY(engine.start());
        // These requests get no answer, so each one keeps its connection occupied for the rest of
        // the test.
        engine.reply("POST", "/generate", ScriptedResponse::stall());
        engine.replyJson("GET", "/health", 200, {});
        m_address.setBaseUrl(engine.origin().toString());
        ApiService busy(m_address);
        // Eight calls are more than the six connections allowed per host: six reach the server and
        // two wait in the queue. A probe sharing those connections would have to queue behind
        // them.
        for (int i = 0; i < 8; ++i)
            startDetached(busy.generateImage(
                              GenerationRequest{QStringLiteral("p"), {}, QStringLiteral("1:1"), 4, 1.0, -1, {}, 0}),
                          "TestApiServiceHealth", "A generation");
        // The calls go out through the event loop, so this waits until the six have arrived; only
        // then are the connections of the busy object used up.
        QTRY_COMPARE(engine.count("/generate"), 6); // one manager opens six connections at most
        ApiService probe(m_address);
        QVERIFY(AwaitTask::run(probe.checkHealth()));
        // The detached generations are still hanging here, so the service is disposed before the
        // objects of this test go out of scope.
        busy.dispose();
    }
};

// Provides main() with an event loop but no GUI. The .moc file is included below because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApiServiceHealth)
#include "tst_api_service_health.moc"
