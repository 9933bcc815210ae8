/*
 * Drives the side calls of ApiService (adapters, webcam and the recovery of the last video)
 * against a scripted HTTP server and checks results, recorded requests and log lines. init gives
 * each test row a new home, a new server and an address pointing at it. A test first scripts the
 * answer, then builds an ApiService on the shared address and lets AwaitTask::run carry the
 * coroutine to its result. Slots ending in _data supply the rows that the slot of the same stem
 * fetches.
 */
#include <QSet>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "support/log_capture.h"
#include "support/loopback_port.h"
#include "services/engine/api_service.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "support/temp_home.h"

namespace {
} // namespace

// QtTest calls the private slots by name through the meta-object, so a test must stay under
// "private slots" to run at all.
class TestApiServiceExtras : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_engine;
    // Lives as long as the test object, not just one slot. Tests that call setBaseUrl leave their
    // change behind, which is why init sets the whole state again.
    EngineAddress m_address;

private slots:
    // Runs before each test function and before each row of a data-driven one, so no scripted
    // answer or recorded request carries over from one row to the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_engine = std::make_unique<FakeHttpServer>();
        // The origin read on the next line has its port from the started server. A failed check
        // here makes QtTest skip the test function instead of running it without an engine.
        QVERIFY(m_engine->start());
        m_address.setState(EngineAddress::onlyLocal(m_engine->origin().toString()));
    }

    void cleanup()
    {
        // The auth service is reached through StudioServices::current() and is not rebuilt by
        // init, so a token adopted in one test would still be there in the next. Logging out comes
        // first, while the server and the home still exist.
        AwaitTask::run(StudioServices::current().authService()->logout());
        m_engine.reset();
        m_home.reset();
    }

    // The answer is an object keyed by adapter name, and the result keeps that key: "anime" looks
    // up the path and the weight 0.6.
    void activeLoras()
    {
        m_engine->replyJson(
            "GET", "/loras", 200,
            {{"active_loras", QJsonObject{{"anime", QJsonObject{{"path", "/a.safetensors"}, {"weight", 0.6}}}}}});
        ApiService api(m_address);
        const auto loras = AwaitTask::run(api.getActiveLoras());
        QCOMPARE(loras.size(), 1);
        QCOMPARE(loras.value("anime").path, QStringLiteral("/a.safetensors"));
        QCOMPARE(loras.value("anime").weight, 0.6);
    }

    // An empty list is expected from each row; they differ in whether the failure is worth a log
    // line. A 404 and an absent or null list count as "no adapters", while a 200 whose content
    // cannot be read is logged.
    void activeLorasFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("logged");
        QTest::newRow("404 is silent") << 404 << QByteArray("{}") << false;
        QTest::newRow("no loras key") << 200 << QByteArray("{}") << false;
        QTest::newRow("null loras") << 200 << QByteArray(R"({"active_loras":null})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("oops") << true;
        QTest::newRow("wrong type") << 200 << QByteArray(R"({"active_loras":[1]})") << true;
        QTest::newRow("bad weight") << 200 << QByteArray(R"({"active_loras":{"a":{"weight":"x"}}})") << true;
    }
    void activeLorasFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, logged);
        m_engine->reply("GET", "/loras", ScriptedResponse::text(status, body, "application/json"));
        // Must exist before the call, since it has to be capturing when ApiService writes its
        // line.
        LogCapture log;
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.getActiveLoras()).isEmpty());
        QCOMPARE(log.matching("[ApiService] Failed to fetch active LoRAs: ").size(), logged ? 1 : 0);
        // For the silent rows the whole log has to be empty, not just free of this one message, so
        // a failure reported under another wording is caught too.
        if (!logged)
            QVERIFY(log.lines().isEmpty());
    }

    void adapterRequests()
    {
        for (const char *path : {"/loras/load", "/loras/unload", "/loras/scale"})
            m_engine->replyJson("POST", path, 200, {});
        ApiService api(m_address);
        // The fields are positional: path or id, adapter name, weight. The body compared below
        // shows where each one ends up.
        QVERIFY(AwaitTask::run(api.loadLora(LoraConfig{"civitai/123", QStringLiteral("style"), 0.75})));
        QVERIFY(AwaitTask::run(api.unloadLoras()));
        QVERIFY(AwaitTask::run(api.setLoraScale(QStringLiteral("style"), 1.25)));
        // Compared as bytes, so the order of the keys and the way numbers are written count as
        // well as the values.
        QCOMPARE(m_engine->requests("/loras/load").first().body,
                 QByteArray(R"({"path_or_id":"civitai/123","adapter_name":"style","weight":0.75})"));
        QCOMPARE(m_engine->requests("/loras/scale").first().body,
                 QByteArray(R"({"adapter_name":"style","weight":1.25})"));
        QCOMPARE(m_engine->requests("/loras/load").first().header("content-type"), QByteArray("application/json"));
        // Unloading sends no JSON, and its request is expected to carry no content type, unlike
        // the load request checked just above.
        QVERIFY(m_engine->requests("/loras/unload").first().header("content-type").isEmpty());

        // Replaces the 200 scripted at the top of the test for the same path. An HTTP error status
        // must turn into false, just as a lost connection does in the next test.
        m_engine->replyJson("POST", "/loras/load", 500, {});
        QVERIFY(!AwaitTask::run(api.loadLora(LoraConfig{"x", std::nullopt, 0.8})));
    }

    void adapterFailuresAreLogged()
    {
        // Nothing listens on this port, so the calls below fail while connecting and no HTTP
        // status is involved.
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        LogCapture log;
        ApiService api(m_address);
        QVERIFY(!AwaitTask::run(api.loadLora(LoraConfig{"x", std::nullopt, 0.8})));
        QVERIFY(!AwaitTask::run(api.unloadLoras()));
        QVERIFY(!AwaitTask::run(api.setLoraScale(QStringLiteral("x"), 1)));
        QVERIFY(!AwaitTask::run(api.releaseCamera()));
        QCOMPARE(log.matching("[ApiService] Failed to load LoRA: ").size(), 1);
        QCOMPARE(log.matching("[ApiService] Failed to unload LoRAs: ").size(), 1);
        QCOMPARE(log.matching("[ApiService] Failed to scale LoRA: ").size(), 1);
        // Four calls fail but three lines are expected, one for each adapter call. A total is
        // compared so that an extra line from any of them would show.
        QCOMPARE(log.lines().size(), 3); // the camera release is silent
    }

    // On the cloud gateway the adapter list, unload and webcam calls go without the
    // token; the JSON calls carry it.
    void tokenOnlyWhereHeadersAreBuilt()
    {
        // Makes the fake server count as the vendor's cloud gateway although it runs on this
        // computer. Without it the address would be a plain local engine and this test would not
        // exercise the gateway case.
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", m_engine->origin().toString().toUtf8());
        AwaitTask::run(StudioServices::current().authService()->adoptLegacyAccessToken(QStringLiteral("tok")));
        // Confirms the token is held before any request goes out, so a failed adoption shows up
        // here and not as four missing headers further down.
        QCOMPARE(StudioServices::current().authService()->accessToken(), QStringLiteral("tok"));
        // One wildcard answers any method and path. The results of the calls are ignored, because
        // the test looks at the recorded requests alone.
        m_engine->replyJson("*", "/*", 200, {});
        ApiService api(m_address);
        AwaitTask::run(api.getActiveLoras());
        AwaitTask::run(api.unloadLoras());
        AwaitTask::run(api.getCameraFrame());
        AwaitTask::run(api.captureCameraFrame());
        AwaitTask::run(api.releaseCamera());
        AwaitTask::run(api.loadLora(LoraConfig{"x", std::nullopt, 0.8}));
        AwaitTask::run(api.setLoraScale(QStringLiteral("x"), 1));
        AwaitTask::run(api.checkLatestVideoStatus());
        AwaitTask::run(api.downloadLatestVideo());
        const QSet<QString> withToken{"/loras/load", "/loras/scale", "/video/status", "/video/latest"};
        const auto requests = m_engine->requests();
        // Nine calls, nine requests. Without this count the loop below would pass over a call that
        // sent nothing.
        QCOMPARE(requests.size(), 9);
        for (const RecordedRequest &request : requests) {
            // Compares two booleans, so it fails both ways: when a listed path lacks the token and
            // when an unlisted path carries it.
            QCOMPARE(request.header("authorization") == "Bearer tok", withToken.contains(request.path));
            if (!withToken.contains(request.path))
                QVERIFY2(request.header("content-type").isEmpty(), qPrintable(request.path));
        }
    }

    // Fractions are cut, not rounded: width 640.9 is read as 640 and the first bbox number 10.7 as
    // 10. The Base64 text "QUJD" arrives as the three bytes "ABC".
    void cameraFrame()
    {
        m_engine->replyJson("GET", "/api/camera/frame", 200,
                            {{"success", true},
                             {"image_base64", "QUJD"},
                             {"width", 640.9},
                             {"feedback_code", "centred"},
                             {"can_capture", true},
                             {"face_metrics", QJsonObject{{"bbox", QJsonArray{10.7, 20, 30, 40}}}}});
        ApiService api(m_address);
        const CameraFrameResult frame = AwaitTask::run(api.getCameraFrame());
        QVERIFY(frame.success);
        QCOMPARE(frame.imageBytes, std::optional<QByteArray>("ABC"));
        QCOMPARE(frame.width, std::optional<int>(640));
        QCOMPARE(frame.feedbackCode, QStringLiteral("centred"));
        QCOMPARE(frame.faceMetrics->bbox, (QList<int>{10, 20, 30, 40}));
    }

    // An error status gives the code "http_error", with the engine's detail in the brackets if
    // there is one. A 200 that is not a JSON object is reported as "network_error", the code also
    // used when the engine cannot be reached.
    void cameraFrameFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("500 with detail") << 500 << QByteArray(R"({"detail":"camera busy"})") << "http_error"
                                         << "Camera service error (500: camera busy)";
        QTest::newRow("500 without detail") << 500 << QByteArray("{}") << "http_error"
                                            << "Camera service error (500)";
        QTest::newRow("503 not JSON") << 503 << QByteArray("down") << "http_error"
                                      << "Camera service error (503)";
        // A detail that is not a string is still shown, written out as compact JSON.
        QTest::newRow("404 detail list") << 404 << QByteArray(R"({"detail":["a"]})") << "http_error"
                                         << R"(Camera service error (404: ["a"]))";
        QTest::newRow("200 not an object")
            << 200 << QByteArray("[]") << "network_error"
            << "Cannot connect to camera engine: FormatException: the engine's answer is not a JSON object";
    }
    void cameraFrameFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, text);
        m_engine->reply("GET", "/api/camera/frame", ScriptedResponse::text(status, body, "application/json"));
        ApiService api(m_address);
        const CameraFrameResult frame = AwaitTask::run(api.getCameraFrame());
        QVERIFY(!frame.success);
        QCOMPARE(frame.feedbackCode, code);
        QCOMPARE(frame.feedbackText, text);
        QVERIFY(!frame.canCapture);
        // A failure leaves the optional fields unset, including error: the reason travels in
        // feedbackCode and feedbackText.
        QVERIFY(!frame.imageBytes && !frame.width && !frame.height && !frame.faceMetrics && !frame.error);
    }

    // The engine's error detail is quoted only in part.
    void longDetailsAreCut()
    {
        // The detail has 12 + 10000 = 10012 characters, far beyond the bound checked below.
        const QString detail = QStringLiteral("camera busy ") + QString(10000, QLatin1Char('y'));
        m_engine->replyJson("GET", "/api/camera/frame", 500, {{"detail", detail}});
        m_engine->replyJson("POST", "/api/camera/capture", 500, {{"detail", detail}});
        ApiService api(m_address);
        const CameraFrameResult frame = AwaitTask::run(api.getCameraFrame());
        QVERIFY(frame.feedbackText.startsWith("Camera service error (500: camera busy yyy"));
        // 4100 leaves room for the sentence around the shortened detail; "Camera service error
        // (500: " and the closing bracket take 28 characters.
        QVERIFY2(frame.feedbackText.size() <= 4100, qPrintable(QString::number(frame.feedbackText.size())));
        const CameraCaptureResult capture = AwaitTask::run(api.captureCameraFrame());
        QVERIFY(capture.feedbackText.startsWith("Capture failed (500: camera busy yyy"));
        QVERIFY(capture.feedbackText.size() <= 4100);
    }

    // Both camera calls meet the same refused connection, but each puts its own words in front of
    // it.
    void cameraFrameUnreachable()
    {
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        ApiService api(m_address);
        const CameraFrameResult frame = AwaitTask::run(api.getCameraFrame());
        QCOMPARE(frame.feedbackCode, QStringLiteral("network_error"));
        QCOMPARE(frame.feedbackText,
                 QStringLiteral("Cannot connect to camera engine: SocketException: Connection refused"));
        const CameraCaptureResult capture = AwaitTask::run(api.captureCameraFrame());
        QCOMPARE(capture.feedbackText, QStringLiteral("Capture request failed: SocketException: Connection refused"));
    }

    void capture()
    {
        m_engine->replyJson("POST", "/api/camera/capture", 200,
                            {{"success", true}, {"file_name", "cap.png"}, {"image_base64", "QUJD"}, {"width", 10}});
        ApiService api(m_address);
        const CameraCaptureResult ok = AwaitTask::run(api.captureCameraFrame());
        QVERIFY(ok.success);
        QCOMPARE(ok.fileName, QStringLiteral("cap.png"));
        QCOMPARE(ok.imageBytes, std::optional<QByteArray>("ABC"));

        // The same ApiService is used again after a success, so the checks below also show that
        // nothing of the earlier capture reaches the refused one.
        m_engine->replyJson("POST", "/api/camera/capture", 409, {{"detail", "no face"}});
        const CameraCaptureResult refused = AwaitTask::run(api.captureCameraFrame());
        QVERIFY(!refused.success);
        QCOMPARE(refused.feedbackText, QStringLiteral("Capture failed (409: no face)"));
        QVERIFY(refused.fileName.isEmpty() && !refused.imageBase64 && !refused.imageBytes);

        // The status is 200, yet a width given as text makes the answer unreadable. It gets the
        // same opening words as a capture that could not connect.
        m_engine->replyJson("POST", "/api/camera/capture", 200, {{"width", "wide"}});
        const CameraCaptureResult unreadable = AwaitTask::run(api.captureCameraFrame());
        QVERIFY(unreadable.feedbackText.startsWith("Capture request failed: "));
    }

    // Both calls return an optional. An error status gives no value, and so does a status answer
    // that is a list and not an object.
    void videoRecovery()
    {
        ApiService api(m_address);
        m_engine->replyJson("GET", "/video/status", 200,
                            {{"has_video", true}, {"status", "completed"}, {"timestamp", 1700000000}, {"seed", 5}});
        const auto status = AwaitTask::run(api.checkLatestVideoStatus());
        QVERIFY(status);
        QCOMPARE(status->value("status").toString(), QStringLiteral("completed"));
        QCOMPARE(status->value("has_video").toBool(), true);

        m_engine->replyJson("GET", "/video/status", 500, {});
        QVERIFY(!AwaitTask::run(api.checkLatestVideoStatus()));
        m_engine->reply("GET", "/video/status", ScriptedResponse::text(200, "[]", "application/json"));
        QVERIFY(!AwaitTask::run(api.checkLatestVideoStatus()));

        m_engine->reply("GET", "/video/latest", ScriptedResponse::text(200, "", "video/mp4"));
        // An empty body with status 200 is a value holding zero bytes, which callers can tell
        // apart from the missing value that the 404 gives below.
        const auto empty = AwaitTask::run(api.downloadLatestVideo());
        QVERIFY(empty && empty->isEmpty());
        // These seven bytes have no video marker and are still let through, so the check on the
        // kind of media refuses what it recognises as something else, as the WAV in the next test.
        m_engine->reply("GET", "/video/latest", ScriptedResponse::text(200, "MP4DATA", "video/mp4"));
        QCOMPARE(AwaitTask::run(api.downloadLatestVideo()), std::optional<QByteArray>("MP4DATA"));
        m_engine->replyJson("GET", "/video/latest", 404, {});
        QVERIFY(!AwaitTask::run(api.downloadLatestVideo()));
    }

    // A recovered video must be a video, and no larger than one can be.
    void recoveredVideoIsChecked()
    {
        ApiService api(m_address);
        // The content type claims a video while the bytes are a sound. The bytes decide.
        m_engine->reply("GET", "/video/latest", ScriptedResponse::text(200, GeneratedMedia::wav(50), "video/mp4"));
        QVERIFY(!AwaitTask::run(api.downloadLatestVideo()));
        m_engine->reply("GET", "/video/latest", ScriptedResponse::text(200, GeneratedMedia::mp4(), "video/mp4"));
        QCOMPARE(AwaitTask::run(api.downloadLatestVideo()), std::optional<QByteArray>(GeneratedMedia::mp4()));
        auto tuned = api.options();
        // One byte less than the clip that was accepted just above, so the refusal below can come
        // from the size alone.
        tuned.videoAnswerBytes = GeneratedMedia::mp4().size() - 1;
        api.setOptions(tuned);
        QVERIFY(!AwaitTask::run(api.downloadLatestVideo()));
    }
};

QTEST_GUILESS_MAIN(TestApiServiceExtras)
#include "tst_api_service_extras.moc"
