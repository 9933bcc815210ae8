// The model-name routing of a generation: which engine call, with which body keys,
// the missing-input failures, the image route's model switch and its mock flag.
#include <QtTest>

#include <QCoro/QCoroTask>

#include "services/engine/api_service.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/model_repo_ids.h"
#include "services/workspace/model_switch_queue.h"
#include "services/studio_services.h"
#include "support/await_task.h"
#include "support/fake_engine_routes.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

// Qt Test carries the GenerationKind column of kindByModelName through QVariant, which needs the
// type declared as a metatype at global scope, ahead of the addColumn and QFETCH that use it.
Q_DECLARE_METATYPE(GenerationKind)

namespace {
// Fills the prompt, the media and the numeric settings whichever route the model leads to, so a
// body that lacks or leaks a key shows the route's choice and not a gap in the input. Language,
// exaggeration, instruction, upscale factor and face enhancement stay unset on purpose: the rows
// of endpointAndBody see the fallback values for them.
PromptSubmission full(const QString &model)
{
    PromptSubmission s;
    s.prompt = QStringLiteral("a red fox");
    // The padding proves trimming: the bodies are expected to hold "blurry" without the spaces.
    s.negativePrompt = QStringLiteral("  blurry  ");
    s.aspectRatio = QStringLiteral("16:9");
    s.modelName = model;
    // The five media strings of this submission all differ, so a body key filled from the wrong
    // field fails its comparison.
    s.imageBase64 = QStringLiteral("SU1H");
    s.strength = 0.6;
    s.steps = 20;
    // Reaches the engine under two names: guidance_scale on several routes, but cfg_weight on the
    // voice route.
    s.guidanceScale = 5.0;
    s.videoBase64 = QStringLiteral("VklE");
    s.audioBase64 = QStringLiteral("QVVE");
    s.garmentBase64 = QStringLiteral("R0FS");
    s.endImageBase64 = QStringLiteral("RU5E");
    return s;
}
} // namespace

// Runs the real route and ApiService against a fake HTTP server on this machine, then judges the
// outcome by the GenerationResult and by the requests the server recorded. The server and its
// routes live for the whole run, while the request log, the address state and the ApiService are
// renewed before every test and data row.
class TestGenerationRoute : public QObject
{
    Q_OBJECT
private:
    TempHome m_home;
    FakeHttpServer m_engine;
    // Declared ahead of m_api, which is built from it, so that it is destroyed after it.
    EngineAddress m_address;
    // Held by pointer so that init() can replace the service with a fresh one.
    std::unique_ptr<ApiService> m_api;

    // Blocks until the route's coroutine has finished. Tests that need several generations in
    // flight call GenerationRoute::run themselves and await the tasks later.
    GenerationResult run(const PromptSubmission &submission)
    {
        return AwaitTask::run(GenerationRoute::run(*m_api, submission));
    }
    // Lists the recorded paths in the order the server holds them. The mock's placeholder address
    // points at this same server, so its requests are left out, or they would pass for engine
    // calls.
    QStringList enginePaths() const
    {
        QStringList paths;
        for (const auto &request : m_engine.requests()) {
            if (request.path != QLatin1String("/placeholder"))
                paths << request.path;
        }
        return paths;
    }

private slots:
    // Runs once, before the first init(). The server has to be listening before its origin is read
    // for the environment variable, and the variable is set before any ApiService exists.
    void initTestCase()
    {
        QVERIFY(m_engine.start());
        FakeEngineRoutes::install(m_engine);
        m_home.setEnv("VELMORA_PLACEHOLDER_URL", (m_engine.origin().toString() + "/placeholder").toUtf8());
    }
    // Qt Test calls this before each test function and each data row, so request counts start from
    // zero. The server's routes are not reinstalled here: a test that scripts its own reply puts
    // the usual one back at its end.
    void init()
    {
        m_engine.clearRequests();
        m_address.setState(EngineAddress::onlyLocal(m_engine.origin().toString()));
        m_api = std::make_unique<ApiService>(m_address);
        // This is a copy, so the changed delays take effect only through setOptions() below.
        auto options = m_api->options();
        options.imageMockDelay = options.voiceMockDelay = 0ms;
        options.placeholder = 500ms;
        m_api->setOptions(options);
    }

    // Pairs model names with the kind they must lead to. Made-up names such as "My Enhance" and
    // "Cool Try-On" show that a telling part of the name is enough, without a list of known
    // models.
    void kindByModelName_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<GenerationKind>("kind");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::newRow("esrgan") << "Real-ESRGAN x4plus" << GenerationKind::enhancer << false << false;
        QTest::newRow("enhance") << "My Enhance" << GenerationKind::enhancer << false << false;
        QTest::newRow("fashn") << "FASHN VTON 1.5" << GenerationKind::tryOn << false << false;
        QTest::newRow("try-on") << "Cool Try-On" << GenerationKind::tryOn << false << false;
        QTest::newRow("chatterbox") << "Chatterbox TTS" << GenerationKind::voice << false << true;
        QTest::newRow("breeze") << "Breeze TTS 2" << GenerationKind::voice << false << true;
        // "Audio" in the name does not make this an audio kind: the result counts as video alone.
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio" << GenerationKind::miniMaxVideo << true << false;
        QTest::newRow("wan t2v") << "Wan 2.1 T2V 1.3B" << GenerationKind::wan2_1Video << true << false;
        QTest::newRow("wan i2v") << "Wan 2.1 I2V 14B" << GenerationKind::wan2_1Video << true << false;
        QTest::newRow("wan flf2v") << "Wan 2.1 FLF2V 14B" << GenerationKind::wan2_1Video << true << false;
        QTest::newRow("animate") << "Wan 2.2 Animate 14B" << GenerationKind::characterAnimation << true << false;
        // Looks like the Wan video names above but falls through to the image route, so "Wan 2.1
        // T2V" by itself is not enough to match.
        QTest::newRow("wan other") << "Wan 2.1 T2V 14B" << GenerationKind::image << false << false;
        // The match is case-sensitive: in lower case the enhancer's name is no longer recognised
        // and ends at the image fallback.
        QTest::newRow("case") << "real-esrgan x4plus" << GenerationKind::image << false << false;
        QTest::newRow("sdxl") << "SDXL Base 1.0" << GenerationKind::image << false << false;
        // Mock mode has no kind of its own. It is routed as an image, and the image route then
        // answers without calling /generate, as imageSwitchRules checks.
        QTest::newRow("mock") << "Offline Mock Mode" << GenerationKind::image << false << false;
    }
    void kindByModelName()
    {
        QFETCH(QString, model);
        QFETCH(GenerationKind, kind);
        QFETCH(bool, video);
        QFETCH(bool, audio);
        QCOMPARE(GenerationRoute::kindFor(model), kind);
        QCOMPARE(GenerationRoute::isVideo(kind), video);
        QCOMPARE(GenerationRoute::isAudio(kind), audio);
    }

    // Each kind reaches its one endpoint with the body keys of its call.
    void endpointAndBody_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("expected"); // key -> value (invalid: only present)
        QTest::addColumn<QStringList>("absent");
        // The submission sets neither a scale nor face enhancement, so 4 and true are the
        // fallbacks. defaultsWhenAbsent covers values set by the user.
        QTest::newRow("enhancer") << "Real-ESRGAN x4plus"
                                  << "/enhance"
                                  << QVariantMap{{"image_base64", "SU1H"},
                                                 {"model_name", "Real-ESRGAN x4plus"},
                                                 {"scale", 4},
                                                 {"face_enhance", true}}
                                  << QStringList{};
        // The submission's main image becomes the person photo here. Category and garment photo
        // type come from no field that full() sets.
        QTest::newRow("try-on") << "FASHN VTON 1.5"
                                << "/tryon"
                                << QVariantMap{{"person_image_base64", "SU1H"},
                                               {"garment_image_base64", "R0FS"},
                                               {"category", "tops"},
                                               {"garment_photo_type", "model"},
                                               {"steps", 20},
                                               {"guidance_scale", 5.0}}
                                << QStringList{};
        // cfg_weight is the submission's guidance scale of 5.0, while "en" and 0.5 stand in for
        // the unset language and exaggeration.
        QTest::newRow("voice")
            << "Chatterbox TTS"
            << "/voice"
            << QVariantMap{{"prompt", "a red fox"},         {"language", "en"},  {"model_name", "Chatterbox TTS"},
                           {"audio_prompt_base64", "QVVE"}, {"cfg_weight", 5.0}, {"exaggeration", 0.5}}
            << QStringList{};
        // The submission does hold a negative prompt, so its absence from the body shows that this
        // route leaves it out.
        QTest::newRow("minimax") << "MiniMax-H3 Video+Audio"
                                 << "/minimax"
                                 << QVariantMap{{"prompt", "a red fox"},
                                                {"aspect_ratio", "16:9"},
                                                {"image_base64", "SU1H"},
                                                {"steps", 20}}
                                 << QStringList{"negative_prompt"};
        // The task is derived from the model name: "Wan 2.1 T2V 1.3B" gives "t2v-1.3B". The start
        // image is passed on even for this model, but the end image is held back.
        QTest::newRow("wan t2v") << "Wan 2.1 T2V 1.3B"
                                 << "/wan2_1"
                                 << QVariantMap{{"task", "t2v-1.3B"},
                                                {"negative_prompt", "blurry"},
                                                {"image_base64", "SU1H"},
                                                {"guidance_scale", 5.0},
                                                {"steps", 20}}
                                 << QStringList{"end_image_base64"};
        QTest::newRow("wan i2v") << "Wan 2.1 I2V 14B"
                                 << "/wan2_1" << QVariantMap{{"task", "i2v-14B"}} << QStringList{"end_image_base64"};
        // Of the three Wan 2.1 tasks, this is the one whose body carries the end image, next to
        // the start image.
        QTest::newRow("wan flf2v") << "Wan 2.1 FLF2V 14B"
                                   << "/wan2_1"
                                   << QVariantMap{{"task", "flf2v-14B"},
                                                  {"end_image_base64", "RU5E"},
                                                  {"image_base64", "SU1H"}}
                                   << QStringList{};
        QTest::newRow("animate") << "Wan 2.2 Animate 14B"
                                 << "/animate"
                                 << QVariantMap{{"image_base64", "SU1H"},
                                                {"template_video_base64", "VklE"},
                                                {"prompt", "a red fox"},
                                                {"steps", 20}}
                                 << QStringList{};
        // The seed of -1 is not set by full(). The strength travels along with the input image,
        // and the end image stays out.
        QTest::newRow("image") << "SDXL Base 1.0"
                               << "/generate" << QVariantMap{{"prompt", "a red fox"},  {"negative_prompt", "blurry"},
                                                             {"aspect_ratio", "16:9"}, {"steps", 20},
                                                             {"guidance_scale", 5.0},  {"seed", -1},
                                                             {"image_base64", "SU1H"}, {"strength", 0.6}}
                               << QStringList{"end_image_base64"};
    }
    void endpointAndBody()
    {
        QFETCH(QString, model);
        QFETCH(QString, path);
        QFETCH(QVariantMap, expected);
        QFETCH(QStringList, absent);
        const GenerationResult result = run(full(model));
        // The route's error text is optional, so value_or supplies an empty string for the failure
        // message.
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QVERIFY(!result.isMock);
        // Also guards the first() below: a failed QCOMPARE leaves the test before an empty list
        // could be read.
        QCOMPARE(m_engine.count(path), 1);
        const QJsonObject body = m_engine.requests(path).first().json();
        // Compares as QVariant, which matches numbers across types, so an int 4 in the row equals
        // the number read from JSON. Body keys that a row names in neither column go unnoticed; a
        // new key needs an entry to be covered.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(body.value(it.key()).toVariant(), it.value());
        // Tests for the key itself, so a key sent with a null or empty value fails too.
        for (const QString &key : absent)
            QVERIFY2(!body.contains(key), qPrintable(key));
    }

    // Values set in the submission must win over the fallbacks seen in endpointAndBody: "de" over
    // "en", 0.8 over 0.5, a scale of 2 over 4.
    void defaultsWhenAbsent()
    {
        PromptSubmission s = full(QStringLiteral("Chatterbox TTS"));
        s.language = QStringLiteral("de");
        s.exaggeration = 0.8;
        s.instruction = QStringLiteral("calm");
        QVERIFY(run(s).success);
        QJsonObject body = m_engine.requests("/voice").first().json();
        QCOMPARE(body.value("language").toString(), QStringLiteral("de"));
        QCOMPARE(body.value("exaggeration").toDouble(), 0.8);
        QCOMPARE(body.value("instruction").toString(), QStringLiteral("calm"));

        s = full(QStringLiteral("Real-ESRGAN Anime 6B"));
        s.upscaleScale = 2;
        // The telling case, since unset means true: an explicit false has to be kept apart from no
        // value at all.
        s.faceEnhance = false;
        QVERIFY(run(s).success);
        body = m_engine.requests("/enhance").first().json();
        QCOMPARE(body.value("scale").toInt(), 2);
        QCOMPARE(body.value("face_enhance").toBool(), false);
    }

    // A negative prompt of nothing but spaces counts as none, and the two routes treat that
    // differently: the image route sends its default text, while the Wan route omits the key.
    void emptyNegativePrompt()
    {
        PromptSubmission s = full(QStringLiteral("SDXL Base 1.0"));
        s.negativePrompt = QStringLiteral("   ");
        QVERIFY(run(s).success);
        QCOMPARE(m_engine.requests("/generate").first().json().value("negative_prompt").toString(),
                 GenerationRoute::defaultNegativePrompt);
        // The same submission is reused. The two requests go to different paths, so first() finds
        // the right one each time.
        s.modelName = QStringLiteral("Wan 2.1 T2V 1.3B");
        QVERIFY(run(s).success);
        QVERIFY(!m_engine.requests("/wan2_1").first().json().contains("negative_prompt"));
    }

    // The "drop" words are markers that missingInputs turns into removed or emptied fields. The
    // messages are compared in full, so a change of wording in the route must be repeated here.
    void missingInputs_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("drop");
        QTest::addColumn<QString>("text");
        const QString enhancer = "Enhancer requires an image to upscale. Please attach or drop an image.";
        const QString tryOn = "Virtual Try-On requires both a Person photo and a Garment photo. Please "
                              "attach both using the buttons in the bar.";
        const QString animate = "Wan 2.2 Animate requires a character image, a motion video, or both. "
                                "Click the photo or video icon to attach one.";
        QTest::newRow("enhancer no image") << "Real-ESRGAN x4plus" << QStringList{"image"} << enhancer;
        QTest::newRow("enhancer empty image") << "Real-ESRGAN x4plus" << QStringList{"emptyImage"} << enhancer;
        QTest::newRow("try-on no garment") << "FASHN VTON 1.5" << QStringList{"garment"} << tryOn;
        QTest::newRow("try-on no person") << "FASHN VTON 1.5" << QStringList{"image"} << tryOn;
        // Both inputs have to go before this fails, as either one is enough;
        // animationWithVideoOnly shows the accepted half.
        QTest::newRow("animate nothing") << "Wan 2.2 Animate 14B" << QStringList{"image", "video"} << animate;
    }
    void missingInputs()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, drop);
        QFETCH(QString, text);
        PromptSubmission s = full(model);
        if (drop.contains("image"))
            s.imageBase64.reset();
        // A field that is set but holds an empty string, unlike the reset() above. It must lead to
        // the same failure as no image.
        if (drop.contains("emptyImage"))
            s.imageBase64 = QString();
        if (drop.contains("garment"))
            s.garmentBase64.reset();
        if (drop.contains("video"))
            s.videoBase64.reset();
        // The check is asked directly first, then through a whole run, so that the two cannot
        // drift apart in their text.
        QCOMPARE(GenerationRoute::missingInput(GenerationRoute::kindFor(model), s), text);
        const GenerationResult result = run(s);
        QVERIFY(!result.success);
        QCOMPARE(result.error, text);
        // The failure must come before any engine call, a model switch included.
        QVERIFY(enginePaths().isEmpty());
    }

    void animationWithVideoOnly()
    {
        PromptSubmission s = full(QStringLiteral("Wan 2.2 Animate 14B"));
        s.imageBase64.reset();
        QVERIFY(run(s).success);
        const QJsonObject body = m_engine.requests("/animate").first().json();
        // toString() gives an empty string for a missing key as well, so this holds whether the
        // route sends an empty image or leaves the key out.
        QCOMPARE(body.value("image_base64").toString(), QString());
        QCOMPARE(body.value("template_video_base64").toString(), QStringLiteral("VklE"));
    }

    // The image route: a switch only for a model with a repository id, never for the mock.
    void imageSwitchRules_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("switchTo"); // empty: no switch
        QTest::addColumn<bool>("mock");
        QTest::newRow("repo id") << "FLUX.1 Kontext [dev]"
                                 << "black-forest-labs/FLUX.1-Kontext-dev" << false;
        // Without a repository id there is nothing to switch to, yet the generation still goes to
        // the engine.
        QTest::newRow("no repo id") << "InstantID Face-Lock"
                                    << "" << false;
        QTest::newRow("offline mock") << "Offline Mock Mode"
                                      << "" << true;
    }
    void imageSwitchRules()
    {
        QFETCH(QString, model);
        QFETCH(QString, switchTo);
        QFETCH(bool, mock);
        const GenerationResult result = run(full(model));
        QVERIFY(result.success);
        QCOMPARE(result.isMock, mock);
        QCOMPARE(m_engine.count("/generate"), mock ? 0 : 1);
        if (switchTo.isEmpty()) {
            QCOMPARE(m_engine.count("/models/switch"), 0);
        } else {
            // Comparing the whole list fixes the order, switch before generation, and also rules
            // out any further engine call.
            QCOMPARE(enginePaths(), (QStringList{"/models/switch", "/generate"}));
            QCOMPARE(m_engine.requests("/models/switch").first().json().value("model_id").toString(), switchTo);
        }
        // Being a mock belongs to the single result. If the run turned on the address's mock mode,
        // later requests on that address would be affected too.
        QCOMPARE(m_address.mockMode(), false);
    }

    // An error from the model switch is not passed on: the route goes ahead with /generate and
    // reports success.
    void failedSwitchStillGenerates()
    {
        m_engine.replyJson("POST", "/models/switch", 500, {{"detail", "no"}});
        QVERIFY(run(full(QStringLiteral("SDXL Base 1.0"))).success);
        QCOMPARE(m_engine.count("/generate"), 1);
        // The server outlives this test and init() leaves its routes alone, so the failing reply
        // would otherwise reach later tests.
        m_engine.replyJson("POST", "/models/switch", 200, {{"status", "ok"}});
    }

    // A mock request and an engine request in flight together each get their own source.
    void mockIsPerRequest()
    {
        // The 200 ms delay keeps the engine request open while the mock request runs; with an
        // instant reply the two might never overlap.
        m_engine.reply("POST", "/generate", [] {
            ScriptedResponse r = ScriptedResponse::json(200, QJsonObject{{"image_base64", "SU1H"}, {"seed", 5}});
            r.delayMs = 200;
            return r;
        }());
        // This model has no repository id, so no switch takes part. A QCoro task starts running
        // when it is called, so both generations are under way before either is awaited.
        auto engineTask = GenerationRoute::run(*m_api, full(QStringLiteral("InstantID Face-Lock")));
        auto mockTask = GenerationRoute::run(*m_api, full(QStringLiteral("Offline Mock Mode")));
        const GenerationResult mock = AwaitTask::run(std::move(mockTask));
        const GenerationResult engine = AwaitTask::run(std::move(engineTask));
        QVERIFY(mock.success && mock.isMock);
        QVERIFY(engine.success && !engine.isMock);
        // Exactly one call: the engine's request arrived and the mock's did not add a second.
        QCOMPARE(m_engine.count("/generate"), 1);
        FakeEngineRoutes::install(m_engine);
    }

    // Two models on one address: the second model's switch waits until the first
    // model's generation has answered; two requests of one model run side by side.
    void switchesDoNotInterleave()
    {
        // The slow answer keeps the first generation open while the other two ask for the address.
        m_engine.reply("POST", "/generate", [] {
            ScriptedResponse r = ScriptedResponse::json(200, QJsonObject{{"image_base64", "SU1H"}, {"seed", 5}});
            r.delayMs = 150;
            return r;
        }());
        // Arrival order is the point of the test: a1 and a2 share a model, with b for another
        // model between them.
        auto a1 = GenerationRoute::run(*m_api, full(QStringLiteral("SDXL Base 1.0")));
        auto b = GenerationRoute::run(*m_api, full(QStringLiteral("Z-Image Turbo")));
        auto a2 = GenerationRoute::run(*m_api, full(QStringLiteral("SDXL Base 1.0")));
        QVERIFY(AwaitTask::run(std::move(a1)).success);
        QVERIFY(AwaitTask::run(std::move(b)).success);
        QVERIFY(AwaitTask::run(std::move(a2)).success);
        // Rebuilds the sequence the engine saw. A repository id is shortened to the part after its
        // first slash, so "black-forest-labs/FLUX.1-Kontext-dev" would read "FLUX.1-Kontext-dev".
        QStringList order;
        for (const auto &request : m_engine.requests()) {
            if (request.path == QLatin1String("/models/switch"))
                order << "switch:" + request.json().value("model_id").toString().section('/', 1);
            else if (request.path == QLatin1String("/generate"))
                order << "generate";
        }
        // b arrived before a2, so a2 waits behind b (arrival order).
        QCOMPARE(order, (QStringList{"switch:stable-diffusion-xl-base-1.0", "generate", "switch:Z-Image-Turbo",
                                     "generate", "switch:stable-diffusion-xl-base-1.0", "generate"}));
        // The queue is looked up by base address. No holders left means all three generations gave
        // the address back; one that kept it would hold up the next model.
        QCOMPARE(StudioServices::current().switchQueue().holders(m_address.baseUrl()), 0);
        FakeEngineRoutes::install(m_engine);
    }

    // The counterpart of switchesDoNotInterleave: with no other model waiting in between, the
    // second request must not wait for the first to finish.
    void sameModelRunsSideBySide()
    {
        // Both counters are captured by reference in the handler, and inFlight in its timers too,
        // so they must live until both answers are written. Awaiting both tasks below ensures
        // that.
        int inFlight = 0;
        int most = 0;
        m_engine.onRaw("POST", "/generate", [&](const RecordedRequest &, std::shared_ptr<DeferredResponder> responder) {
            // Counts up on arrival and keeps the peak. Overlapping requests take it to 1 and then
            // 2, while requests run one after the other would never get past 1.
            most = std::max(most, ++inFlight);
            // Holds the answer for 100 ms so that the second request can arrive meanwhile. The
            // lambda's copy of the shared pointer keeps the responder alive until it writes.
            QTimer::singleShot(100, [&inFlight, responder] {
                --inFlight;
                responder->write(ScriptedResponse::json(200, QJsonObject{{"image_base64", "SU1H"}}));
            });
        });
        auto a = GenerationRoute::run(*m_api, full(QStringLiteral("SDXL Base 1.0")));
        auto b = GenerationRoute::run(*m_api, full(QStringLiteral("SDXL Base 1.0")));
        QVERIFY(AwaitTask::run(std::move(a)).success);
        QVERIFY(AwaitTask::run(std::move(b)).success);
        QCOMPARE(most, 2);
        FakeEngineRoutes::install(m_engine);
    }

    // Pins the table that decides whether an image model is switched. Adding or removing an entry
    // changes the expected size of 15.
    void repoIdTable()
    {
        QCOMPARE(modelRepoIds().size(), 15);
        QCOMPARE(modelRepoIdFor("Wan 2.1 FLF2V 14B"), QStringLiteral("Wan-AI/Wan2.1-FLF2V-14B-720P-Diffusers"));
        // Having an id does not by itself cause a switch: this is a voice model, and the voice
        // route goes straight to /voice.
        QCOMPARE(modelRepoIdFor("Chatterbox TTS"), QStringLiteral("ResembleAI/chatterbox"));
        QVERIFY(!modelRepoIdFor("Offline Mock Mode"));
        QVERIFY(!modelRepoIdFor("Lightricks LTX-Video"));
        // The lookup wants the display name as it stands in the table; a lower-case, hyphenated
        // form of a listed model finds nothing.
        QVERIFY(!modelRepoIdFor("chatterbox-tts"));
    }
};

// Gives the tests a QCoreApplication, whose event loop the sockets, timers and awaited tasks
// depend on, without needing a display.
QTEST_GUILESS_MAIN(TestGenerationRoute)
#include "tst_generation_route.moc"
