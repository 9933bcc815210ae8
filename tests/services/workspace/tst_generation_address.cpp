// A generation keeps to the engine the studio worked on when the user pressed: a change
// of mode (Local / Rent GPU) while its record is stored, or while the engine switches its
// model, moves neither the switch nor the request to the other engine.
#include <QtTest>

#include <QHostAddress>

#include <optional>

#include "fixtures/workspace_fixture.h"
#include "services/workspace/generation_job.h"

namespace {
// The models of the table, downloaded on both engines.
QJsonArray downloaded()
{
    QJsonArray models;
    for (const char *name : {"SDXL Base 1.0", "Real-ESRGAN x4plus", "FASHN VTON 1.5", "Chatterbox TTS",
                             "MiniMax-H3 Video+Audio", "Wan 2.1 T2V 1.3B", "Wan 2.2 Animate 14B"})
        models.append(QJsonObject{{"id", name}, {"label", name}, {"is_downloaded", true}});
    return models;
}

// Holds the engine's answers to the model switch until released.
struct HeldSwitch
{
    QList<std::shared_ptr<DeferredResponder>> waiting;
    explicit HeldSwitch(FakeHttpServer &engine)
    {
        engine.onRaw("POST", "/models/switch", [this](const RecordedRequest &, std::shared_ptr<DeferredResponder> r) {
            waiting.append(std::move(r));
        });
    }
    void release()
    {
        for (const auto &responder : std::as_const(waiting))
            responder->write(ScriptedResponse::json(200, QJsonObject{{"status", "ok"}}));
        waiting.clear();
    }
};
} // namespace

class TestGenerationAddress : public QObject
{
    Q_OBJECT
private slots:
    void staysOnTheEngineOfThePress_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("path");
        // "stored": the mode changes while the generation's record is stored; "switch":
        // while the engine switches to the generation's model.
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("pressedInCloud");
        QTest::newRow("image, stored") << "SDXL Base 1.0"
                                       << "/generate"
                                       << "stored" << false;
        QTest::newRow("image, switch") << "SDXL Base 1.0"
                                       << "/generate"
                                       << "switch" << false;
        QTest::newRow("image, switch, from cloud") << "SDXL Base 1.0"
                                                   << "/generate"
                                                   << "switch" << true;
        QTest::newRow("upscale") << "Real-ESRGAN x4plus"
                                 << "/enhance"
                                 << "stored" << false;
        QTest::newRow("try-on") << "FASHN VTON 1.5"
                                << "/tryon"
                                << "stored" << false;
        QTest::newRow("speech") << "Chatterbox TTS"
                                << "/voice"
                                << "stored" << false;
        QTest::newRow("speech, from cloud") << "Chatterbox TTS"
                                            << "/voice"
                                            << "stored" << true;
        QTest::newRow("minimax video") << "MiniMax-H3 Video+Audio"
                                       << "/minimax"
                                       << "stored" << false;
        QTest::newRow("wan video") << "Wan 2.1 T2V 1.3B"
                                   << "/wan2_1"
                                   << "stored" << false;
        QTest::newRow("wan video, from cloud") << "Wan 2.1 T2V 1.3B"
                                               << "/wan2_1"
                                               << "stored" << true;
        QTest::newRow("character animation") << "Wan 2.2 Animate 14B"
                                             << "/animate"
                                             << "stored" << false;
    }
    void staysOnTheEngineOfThePress()
    {
        QFETCH(QString, model);
        QFETCH(QString, path);
        QFETCH(QString, moment);
        QFETCH(bool, pressedInCloud);
        // Signed out: the health tick then keeps the gateway named here (no instance list).
        WorkspaceFixture f(false);
        // The fixture's engine is the local one; `rented` stands for a rented GPU's gateway
        // (on another host: never taken for the local engine).
        FakeHttpServer rented;
        QVERIFY(rented.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const QString rentedUrl = QStringLiteral("http://127.0.0.2:%1").arg(rented.serverPorts().value(0));
        FakeEngineRoutes::install(rented);
        for (FakeHttpServer *engine : {&f.engine, &rented})
            engine->replyJson("GET", "/models/available", 200, {{"models", downloaded()}});
        f.loaded();
        f.address->setCloudUrl(rentedUrl);
        const auto mode = [](bool cloud) { return cloud ? StudioExecutionMode::cloud : StudioExecutionMode::local; };
        if (pressedInCloud)
            AwaitTask::run(f.controller->_setExecutionMode(StudioExecutionMode::cloud));
        QVERIFY(f.knowModels());
        FakeHttpServer &pressed = pressedInCloud ? rented : f.engine;
        FakeHttpServer &left = pressedInCloud ? f.engine : rented;
        pressed.clearRequests();
        left.clearRequests();

        std::optional<QCoro::Task<void>> toggle;
        const auto toggleMode = [&] {
            if (!toggle)
                toggle.emplace(f.controller->_setExecutionMode(mode(!pressedInCloud)));
        };
        std::optional<HeldSwitch> held;
        if (moment == QLatin1String("switch"))
            held.emplace(pressed);
        else
            connect(f.controller.get(), &HomeController::generationsChanged, this, toggleMode);

        PromptSubmission s = WorkspaceFixture::submission(model);
        s.imageBase64 = QStringLiteral("SU1H");
        s.garmentBase64 = QStringLiteral("R0FS");
        auto flow = f.controller->_handlePromptSubmit(s);
        if (held) {
            QVERIFY(WorkspaceFixture::waitUntil([&] { return held->waiting.size() == 1; }));
            toggleMode();
            held->release();
        }
        AwaitTask::run(std::move(flow));
        QVERIFY(toggle);
        AwaitTask::run(std::move(*toggle));
        disconnect(f.controller.get(), &HomeController::generationsChanged, this, nullptr);

        // The mode did change, and the studio's address with it.
        QCOMPARE(f.controller->executionMode(), mode(!pressedInCloud));
        QCOMPARE(f.address->baseUrl(), pressedInCloud ? f.engineUrl() : rentedUrl);
        // The generation's calls all reached the engine of the press.
        QCOMPARE(pressed.count(path), 1);
        QCOMPARE(left.count(path), 0);
        QCOMPARE(pressed.count("/models/switch"), path == QLatin1String("/generate") ? 1 : 0);
        QCOMPARE(left.count("/models/switch"), 0);
        const auto item = f.controller->generationItems().first();
        QCOMPARE(item->status, GenerationStatus::completed);
        QCOMPARE(item->isCloud, pressedInCloud);
    }
};

QTEST_GUILESS_MAIN(TestGenerationAddress)
#include "tst_generation_address.moc"
