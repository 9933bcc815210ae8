/*
 * Checks the seven generating calls of ApiService from the request bytes to the GenerationResult,
 * including errors, size limits, timeouts and the offline mock. Rows name a call by a short word:
 * callFor turns it into a function, pathFor gives the route to script, and mediaKeyFor gives the
 * JSON key that holds the media. A test scripts the engine, sets the address or the environment,
 * builds an ApiService, shortens its options where waiting would be long, and then runs the call.
 * The address object is shared by the slots and set again by init before each row.
 */
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <functional>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "support/log_capture.h"
#include "support/loopback_port.h"
#include "support/raw_socket_server.h"
#include "services/engine/api_service.h"
#include "services/engine/offline_mock.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;

namespace {
using Call = std::function<QCoro::Task<GenerationResult>(ApiService &)>;

// The fields are positional: prompt, negative prompt, aspect ratio, steps, guidance, seed,
// reference image, strength. A strength of 0.6 is set even without an image; wireBodies shows that
// it is sent only together with one.
GenerationRequest imageRequest(std::optional<QString> image = std::nullopt)
{
    return GenerationRequest{QStringLiteral("a red fox"),
                             QStringLiteral("blurry"),
                             QStringLiteral("1:1"),
                             20,
                             7.5,
                             -1,
                             std::move(image),
                             0.6};
}

// Gives the call with small fixed arguments. The lambdas capture nothing, so a returned function
// can be run on any ApiService. A name that matches none of the tests falls through to enhance, so
// a misspelt row would quietly check the wrong call.
Call callFor(const QString &name)
{
    if (name == QLatin1String("image"))
        return [](ApiService &api) { return api.generateImage(imageRequest()); };
    if (name == QLatin1String("wan"))
        return [](ApiService &api) { return api.generateWan2_1("16:9", {}, {}, "", "a cat", 5.0, 30, "t2v-1.3B"); };
    if (name == QLatin1String("minimax"))
        return [](ApiService &api) { return api.generateMiniMaxVideo("16:9", {}, "waves", 25); };
    if (name == QLatin1String("animate"))
        return [](ApiService &api) { return api.animateCharacter("", "dance", 20, {}); };
    if (name == QLatin1String("voice"))
        return [](ApiService &api) {
            // Named fields leave the sample, the instruction and the transcript unset here. The
            // rows of wireBodies fill them to see their keys appear.
            return api.generateVoice({.prompt = "hello",
                                      .languageCode = "en",
                                      .modelName = "Chatterbox TTS",
                                      .cfgWeight = 0.5,
                                      .exaggeration = 0.5});
        };
    // The garment picture comes before the person's: "R0FS" is sent as garment_image_base64 and
    // "UEVS" as person_image_base64. Both are strings, so swapping them would still compile.
    if (name == QLatin1String("tryon"))
        return [](ApiService &api) { return api.generateTryOn("tops", "R0FS", "model", "UEVS", 30, 2.5); };
    return [](ApiService &api) { return api.enhanceImage(true, "SU1H", "Real-ESRGAN x4plus", 4); };
}

// An unknown name yields an empty path, and an answer would then be scripted where no call goes.
// New names have to be added here as well as in callFor and mediaKeyFor.
QString pathFor(const QString &name)
{
    static const QHash<QString, QString> paths{{"image", "/generate"},  {"wan", "/wan2_1"},  {"minimax", "/minimax"},
                                               {"animate", "/animate"}, {"voice", "/voice"}, {"tryon", "/tryon"},
                                               {"enhance", "/enhance"}};
    return paths.value(name);
}

// Image, try-on and enhance share the last return. The key also tells the tests whether a call
// makes a video, see successAnswers.
QString mediaKeyFor(const QString &name)
{
    if (name == QLatin1String("wan") || name == QLatin1String("minimax") || name == QLatin1String("animate"))
        return QStringLiteral("video_base64");
    if (name == QLatin1String("voice"))
        return QStringLiteral("audio_base64");
    return QStringLiteral("image_base64");
}

// Follows the result's own flags to the field that should hold the media. A missing optional
// becomes empty bytes, so the tests of failures can ask for isEmpty without looking at which kind
// it was.
QByteArray mediaOf(const GenerationResult &result)
{
    if (result.isVideo)
        return result.videoBytes.value_or(QByteArray());
    if (result.isAudio)
        return result.audioBytes.value_or(QByteArray());
    return result.imageBytes;
}

// Used where the same behaviour is expected from all the calls. The words have to match those in
// callFor, where an unknown one would run enhance a second time.
const QStringList allCalls{"image", "wan", "minimax", "animate", "voice", "tryon", "enhance"};
} // namespace

class TestApiServiceGeneration : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_engine;
    // Kept across slots, so a base URL or a mock mode set by one test is still there when the next
    // begins, until init replaces the state.
    EngineAddress m_address;

    // The ApiService has to live until this returns, since the coroutine works on it while
    // AwaitTask::run waits.
    GenerationResult run(const Call &call, ApiService &api) { return AwaitTask::run(call(api)); }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_engine = std::make_unique<FakeHttpServer>();
        QVERIFY(m_engine->start());
        // The local address is the starting point for each row; tests about a cloud gateway or a
        // dead engine point it elsewhere before they make their call.
        m_address.setState(EngineAddress::onlyLocal(m_engine->origin().toString()));
    }

    void cleanup()
    {
        m_engine.reset();
        m_home.reset();
    }

    // The exact bytes on the wire: keys in their order, optional keys only when set.
    void wireBodies_data()
    {
        QTest::addColumn<QString>("path");
        // An index into the list of calls in wireBodies(). Inserting a call in the middle of that
        // list shifts the rows after it, so new ones belong at the end.
        QTest::addColumn<int>("call");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("image, no reference")
            << "/generate" << 0
            << QByteArray(
                   R"({"prompt":"a red fox","negative_prompt":"blurry","aspect_ratio":"1:1","steps":20,"guidance_scale":7.5,"seed":-1})");
        // The reference is given as a data URL, and only the part after the comma, "QUJD", is
        // sent. The strength key appears along with it.
        QTest::newRow("image, data URL")
            << "/generate" << 1
            << QByteArray(
                   R"({"prompt":"a red fox","negative_prompt":"blurry","aspect_ratio":"1:1","steps":20,"guidance_scale":7.5,"seed":-1,"image_base64":"QUJD","strength":0.6})");
        // The empty negative prompt and the missing images leave out their keys. Whole numbers
        // that are doubles keep their fraction, as in "guidance_scale":5.0, while steps is written
        // as 30.
        QTest::newRow("wan 16:9 without images")
            << "/wan2_1" << 2
            << QByteArray(
                   R"({"prompt":"a cat","task":"t2v-1.3B","width":832,"height":480,"aspect_ratio":"16:9","num_frames":81,"fps":16,"steps":30,"guidance_scale":5.0,"flow_shift":3.0,"seed":-1})");
        // Adds the three keys the row above lacks. The last frame was passed as a data URL and the
        // first one as bare Base64, and both are sent bare.
        QTest::newRow("wan first and last frame")
            << "/wan2_1" << 3
            << QByteArray(
                   R"({"prompt":"a cat","negative_prompt":"low quality","image_base64":"U1RBUlQ=","end_image_base64":"RU5E","task":"flf2v-14B","width":480,"height":832,"aspect_ratio":"9:16","num_frames":81,"fps":16,"steps":30,"guidance_scale":5.5,"flow_shift":3.0,"seed":-1})");
        // A missing image is sent as an explicit null here, whereas the wan call leaves the key
        // out.
        QTest::newRow("minimax without image")
            << "/minimax" << 4
            << QByteArray(
                   R"({"prompt":"waves","image_base64":null,"duration_seconds":5,"fps":24,"steps":25,"aspect_ratio":"16:9","seed":-1})");
        // The empty picture is sent as an empty string, not dropped, and the motion clip loses its
        // data-URL prefix.
        QTest::newRow("animate with motion")
            << "/animate" << 5
            << QByteArray(
                   R"({"image_base64":"","template_video_base64":"TU9W","prompt":"dance","num_frames":17,"steps":20,"sample_guide_scale":1.0,"seed":-1,"width":480,"height":640,"fps":24})");
        QTest::newRow("voice with sample")
            << "/voice" << 6
            << QByteArray(
                   R"({"prompt":"hello","language":"de","model_name":"Chatterbox TTS","audio_prompt_base64":"V0FW","instruction":"calm","ref_text":"hallo","exaggeration":0.7,"cfg_weight":0.3,"seed":-1})");
        // Model name, sample and instruction are given as empty strings and the transcript not at
        // all. Their keys are absent in both cases.
        QTest::newRow("voice plain")
            << "/voice" << 7
            << QByteArray(R"({"prompt":"hello","language":"en","exaggeration":0.5,"cfg_weight":0.5,"seed":-1})");
        QTest::newRow("try-on")
            << "/tryon" << 8
            << QByteArray(
                   R"({"person_image_base64":"UEVS","garment_image_base64":"R0FS","category":"tops","garment_photo_type":"model","steps":30,"guidance_scale":2.5,"seed":-1,"segmentation_free":true})");
        QTest::newRow("enhance")
            << "/enhance" << 9
            << QByteArray(
                   R"({"image_base64":"SU1H","model_name":"Real-ESRGAN x4plus","scale":4,"face_enhance":true,"denoise_strength":0.5})");
        // Written as an ordinary literal because the expected bytes hold backslashes: the quotes
        // in the prompt become \" and the line break becomes the two characters \n.
        QTest::newRow("text with quotes is escaped")
            << "/voice" << 10
            << QByteArray(
                   "{\"prompt\":\"say \\\"hi\\\"\\n\",\"language\":\"en\",\"exaggeration\":0.5,\"cfg_weight\":0.5,\"seed\":-1}");
    }
    void wireBodies()
    {
        QFETCH(QString, path);
        QFETCH(int, call);
        QFETCH(QByteArray, expected);
        // One answer serves all the rows by holding the three media keys; each call picks its own.
        // "QQ==" is valid Base64 for a single byte, enough to count as media.
        m_engine->replyJson("POST", path, 200,
                            {{"image_base64", "QQ=="}, {"video_base64", "QQ=="}, {"audio_base64", "QQ=="}});
        ApiService api(m_address);
        // The position in this list is the number in the row's call column, counted from 0.
        // callFor is used where its fixed arguments already fit.
        const QList<Call> calls{
            [](ApiService &a) { return a.generateImage(imageRequest()); },
            [](ApiService &a) { return a.generateImage(imageRequest("data:image/png;base64,QUJD")); },
            callFor("wan"),
            [](ApiService &a) {
                // The last frame is the second argument and the first frame the third, the reverse
                // of their order in the body. The expected bytes of this row guard against mixing
                // them up.
                return a.generateWan2_1("9:16", "data:image/png;base64,RU5E", "U1RBUlQ=", "low quality", "a cat", 5.5,
                                        30, "flf2v-14B");
            },
            callFor("minimax"),
            [](ApiService &a) { return a.animateCharacter("", "dance", 20, "data:video/mp4;base64,TU9W"); },
            [](ApiService &a) {
                return a.generateVoice({.prompt = "hello",
                                        .languageCode = "de",
                                        .modelName = "Chatterbox TTS",
                                        .voiceSample = "V0FW",
                                        .voiceInstruction = "calm",
                                        .referenceTranscript = "hallo",
                                        .cfgWeight = 0.3,
                                        .exaggeration = 0.7});
            },
            [](ApiService &a) {
                // Empty strings on purpose, where callFor("voice") leaves the fields unset, so
                // that the row covers a form whose fields were left blank.
                return a.generateVoice({.prompt = "hello",
                                        .languageCode = "en",
                                        .modelName = "",
                                        .voiceSample = "",
                                        .voiceInstruction = "",
                                        .cfgWeight = 0.5,
                                        .exaggeration = 0.5});
            },
            callFor("tryon"),
            callFor("enhance"),
            [](ApiService &a) {
                return a.generateVoice(
                    {.prompt = "say \"hi\"\n", .languageCode = "en", .cfgWeight = 0.5, .exaggeration = 0.5});
            },
        };
        const GenerationResult result = run(calls.at(call), api);
        // Checked before the request is read: if the call never reached the server, first() would
        // be taken from an empty list.
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QCOMPARE(m_engine->requests(path).first().body, expected);
        QCOMPARE(m_engine->requests(path).first().header("content-type"), QByteArray("application/json"));
    }

    // The frame size is looked up from the ratio, with 832 by 480 as the answer for one that is
    // not known, as the "2:1" row shows. The sides listed here are multiples of 16.
    void wanFrameSizes_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1:1") << "1:1" << 624 << 624;
        QTest::newRow("9:16") << "9:16" << 480 << 832;
        QTest::newRow("4:3") << "4:3" << 720 << 544;
        QTest::newRow("3:4") << "3:4" << 544 << 720;
        QTest::newRow("21:9") << "21:9" << 960 << 416;
        QTest::newRow("16:9") << "16:9" << 832 << 480;
        QTest::newRow("unknown") << "2:1" << 832 << 480;
    }
    void wanFrameSizes()
    {
        QFETCH(QString, ratio);
        QFETCH(int, width);
        QFETCH(int, height);
        m_engine->replyJson("POST", "/wan2_1", 200, {{"video_base64", "QQ=="}});
        ApiService api(m_address);
        QVERIFY(AwaitTask::run(api.generateWan2_1(ratio, {}, {}, "", "p", 5, 10, "t2v-1.3B")).success);
        // Parsed as JSON, as only two values matter here. The exact bytes are the business of
        // wireBodies.
        const QJsonObject sent = m_engine->requests("/wan2_1").first().json();
        QCOMPARE(sent.value("width").toInt(), width);
        QCOMPARE(sent.value("height").toInt(), height);
    }

    // What each call reads from a status-200 answer.
    void successAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<qint64>("seed");
        QTest::addColumn<qint64>("inferenceTime");
        // Fractions are cut: seed 12.9 becomes 12 and 850.7 ms becomes 850. Width and aspect ratio
        // are present to show that further keys of the right type do no harm.
        QTest::newRow("image") << "image"
                               << QJsonObject{{"seed", 12.9},
                                              {"inference_time_ms", 850.7},
                                              {"width", 512},
                                              {"aspect_ratio", "1:1"}}
                               << qint64(12) << qint64(850);
        QTest::newRow("image without seed") << "image" << QJsonObject{} << qint64(-1) << qint64(0);
        // The answer names 99 ms but 0 is expected: the wan call does not pass on the engine's
        // time.
        QTest::newRow("wan") << "wan" << QJsonObject{{"seed", 5}, {"inference_time_ms", 99}} << qint64(5) << qint64(0);
        QTest::newRow("wan without seed") << "wan" << QJsonObject{} << qint64(-1) << qint64(0);
        // A missing seed is 0 for this call, while the others here report -1. Code that reads -1
        // as "not known" has to allow for that.
        QTest::newRow("minimax without seed") << "minimax" << QJsonObject{} << qint64(0) << qint64(0);
        QTest::newRow("animate") << "animate" << QJsonObject{} << qint64(-1) << qint64(0);
        QTest::newRow("voice") << "voice"
                               << QJsonObject{{"seed", 3}, {"inference_time_ms", 600}, {"sample_rate", 24000}}
                               << qint64(3) << qint64(600);
        QTest::newRow("try-on") << "tryon" << QJsonObject{{"inference_time_ms", 1200}} << qint64(-1) << qint64(1200);
        // A seed of 9 is sent and -1 expected, so the enhance call does not take the seed over,
        // though it does take the time.
        QTest::newRow("enhance ignores seed")
            << "enhance" << QJsonObject{{"seed", 9}, {"inference_time_ms", 640}, {"height", 2048}} << qint64(-1)
            << qint64(640);
    }
    void successAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, answer);
        QFETCH(qint64, seed);
        QFETCH(qint64, inferenceTime);
        // The length is given because the data holds a zero byte, at which a plain C string would
        // end. Twelve characters of text and three raw bytes make 15.
        const QByteArray media("media bytes \x00\x01\x02", 15);
        // The media goes under the key this call reads, with a data-URL prefix that must be
        // removed before decoding. Its neutral type is no reason to refuse the answer.
        answer.insert(mediaKeyFor(name),
                      QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(media.toBase64()));
        m_engine->replyJson("POST", pathFor(name), 200, answer);
        ApiService api(m_address);
        const GenerationResult result = run(callFor(name), api);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QVERIFY(!result.error);
        QVERIFY(!result.isMock);
        QCOMPARE(mediaOf(result), media);
        QCOMPARE(result.seed, seed);
        QCOMPARE(result.inferenceTimeMs, inferenceTime);
        // Both flags are derived from the row's name, so each row also checks that the flag of the
        // other kind stays off.
        QCOMPARE(result.isVideo, mediaKeyFor(name) == QLatin1String("video_base64"));
        QCOMPARE(result.isAudio, name == QLatin1String("voice"));
        // Media must not turn up in a second field: a video or a sound leaves imageBytes empty,
        // and a picture leaves both optionals unset.
        if (result.isVideo || result.isAudio)
            QVERIFY(result.imageBytes.isEmpty());
        else
            QVERIFY(!result.videoBytes && !result.audioBytes);
    }

    // The adapters in use come along with the picture. A whole number is accepted as a weight, so
    // 1 reads as 1.0, and an entry without a weight gets 0.8.
    void activeLorasAreRead()
    {
        m_engine->replyJson(
            "POST", "/generate", 200,
            {{"image_base64", "QQ=="},
             {"active_loras", QJsonObject{{"style", QJsonObject{{"path", "/l/style.safetensors"}, {"weight", 1}}},
                                          {"bare", QJsonObject{}}}}});
        ApiService api(m_address);
        const GenerationResult result = run(callFor("image"), api);
        QVERIFY(result.success);
        QCOMPARE(result.activeLoras.size(), 2);
        QCOMPARE(result.activeLoras.value("style").path, QStringLiteral("/l/style.safetensors"));
        QCOMPARE(result.activeLoras.value("style").weight, 1.0);
        QCOMPARE(result.activeLoras.value("bare").weight, 0.8);
    }

    // Answers that cannot be read are failures with a sentence, never a success.
    void unreadableAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        // Where this text is looked for depends on the row: in the sentence for the user if media
        // is missing, otherwise in the log.
        QTest::addColumn<QString>("errorContains");
        // Absent, empty and null media are treated alike: the answer was readable but held
        // nothing, and the user is told just that.
        QTest::newRow("no media") << "wan" << QByteArray(R"({"seed":1})") << "without returning any media";
        QTest::newRow("empty media") << "image" << QByteArray(R"({"image_base64":""})")
                                     << "without returning any media";
        QTest::newRow("null media") << "voice" << QByteArray(R"({"audio_base64":null})")
                                    << "without returning any media";
        // The picture in this row is fine, yet a seed of "7" in quotes is refused and not
        // converted. The rows after it show the same strictness for sizes, sample rate and aspect
        // ratio.
        QTest::newRow("seed as text") << "image" << QByteArray(R"({"image_base64":"QQ==","seed":"7"})") << "\"seed\"";
        QTest::newRow("width as text") << "enhance" << QByteArray(R"({"image_base64":"QQ==","width":"512"})")
                                       << "\"width\"";
        QTest::newRow("sample rate as text")
            << "voice" << QByteArray(R"({"audio_base64":"QQ==","sample_rate":"24k"})") << "\"sample_rate\"";
        QTest::newRow("aspect ratio as number")
            << "image" << QByteArray(R"({"image_base64":"QQ==","aspect_ratio":1})") << "\"aspect_ratio\"";
        QTest::newRow("media as number") << "tryon" << QByteArray(R"({"image_base64":5})") << "\"image_base64\"";
        QTest::newRow("bad loras") << "image"
                                   << QByteArray(R"({"image_base64":"QQ==","active_loras":{"x":{"weight":"high"}}})")
                                   << "weight";
        // Well-formed JSON whose media holds characters outside the Base64 alphabet. The whole
        // answer fails; no partly decoded media is returned.
        QTest::newRow("invalid base64") << "minimax" << QByteArray(R"({"video_base64":"@@@@"})") << "Base64";
        QTest::newRow("not JSON") << "animate" << QByteArray("<html>") << "not JSON";
        QTest::newRow("a list") << "tryon" << QByteArray("[1,2]") << "not a JSON object";
    }
    // The user reads a plain sentence; what was wrong with the answer goes to the log.
    void unreadableAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, errorContains);
        m_engine->reply("POST", pathFor(name), ScriptedResponse::text(200, body, "application/json"));
        // Has to be in place before the call, because the cause is found in the log and not in the
        // result.
        LogCapture log;
        ApiService api(m_address);
        const GenerationResult result = run(callFor(name), api);
        QVERIFY(!result.success);
        QVERIFY(result.error);
        // Applies to all the rows: the names of internal exceptions may appear in the log but not
        // in the text shown to the user.
        QVERIFY2(!result.error->contains("Exception"), qPrintable(*result.error));
        if (errorContains.contains("without returning any media")) {
            QVERIFY2(result.error->contains(errorContains), qPrintable(*result.error));
        } else {
            QCOMPARE(*result.error,
                     QStringLiteral("The engine sent an answer the studio could not read. Please retry."));
            // Exactly one line is expected, and it must name the culprit, such as the key "width",
            // so that a fault report can be traced without the answer itself.
            const QStringList refused = log.matching("[ApiService] The engine's answer was refused: FormatException");
            QCOMPARE(refused.size(), 1);
            QVERIFY2(refused.first().contains(errorContains), qPrintable(refused.first()));
        }
        // A failed result carries no media of any kind, even where the answer held a good picture
        // next to the bad value.
        QVERIFY(result.imageBytes.isEmpty() && !result.videoBytes && !result.audioBytes);
    }

    // How an error answer becomes a sentence. A detail is used if there is one; without it, or
    // with a body that is not JSON, the text falls back to the status code, or to advice in the
    // case of 503.
    void errorStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The engine's own wording is replaced by a sentence that tells the user what to do next.
        QTest::newRow("422 no model")
            << 422 << QByteArray(R"({"detail":"Engine has no model loaded"})")
            << "No AI model is currently loaded. Please select a model from the left sidebar, or switch to \"Rent GPU\" for instant cloud generation.";
        QTest::newRow("500 not JSON") << 500 << QByteArray("Internal Server Error") << "Server returned code 500";
        QTest::newRow("503 no detail")
            << 503 << QByteArray("{}")
            << "The engine is currently busy or initializing. Please retry in a moment, or switch to \"Rent GPU\".";
        // A detail need not be a string: an object is shown as compact JSON, and the number in the
        // next row as "42".
        QTest::newRow("detail as object")
            << 400 << QByteArray(R"({"detail":{"loc":["body","steps"]}})") << R"({"loc":["body","steps"]})";
        QTest::newRow("detail as number") << 418 << QByteArray(R"({"detail":42})") << "42";
        // A null detail counts as none, so the status code is shown and not the word "null".
        QTest::newRow("null detail") << 404 << QByteArray(R"({"detail":null})") << "Server returned code 404";
        // The leading "Error: " is removed and the rest of the message kept as it is.
        QTest::newRow("error prefix dropped")
            << 500 << QByteArray(R"({"detail":"Error: out of memory"})") << "out of memory";
    }
    void errorStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Scripts all the routes up front, since the expected text is the same for each of the
        // calls. A call that put its errors into words by itself would fail here.
        for (const QString &name : allCalls)
            m_engine->reply("POST", pathFor(name), ScriptedResponse::text(status, body, "application/json"));
        for (const QString &name : allCalls) {
            // A new client for each call, so that no state left by one failure can influence the
            // next.
            ApiService api(m_address);
            const GenerationResult result = run(callFor(name), api);
            QVERIFY(!result.success);
            QCOMPARE(result.error, std::optional<QString>(expected));
        }
    }

    // An engine on this computer that is not running: image and voice fall back to the
    // mock, the others say so.
    void unreachableLocalEngine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mocked");
        for (const QString &name : allCalls)
            QTest::newRow(qPrintable(name)) << name << (name == "image" || name == "voice");
    }
    void unreachableLocalEngine()
    {
        QFETCH(QString, name);
        QFETCH(bool, mocked);
        // Stands in for the service that the image mock fetches its picture from. It is separate
        // from m_engine, which is running but not addressed in this test.
        FakeHttpServer placeholder;
        QVERIFY(placeholder.start());
        // The wildcard is needed because the mock picks the seed, which is part of the path, at
        // run time.
        placeholder.reply("GET", "/seed/*", ScriptedResponse::text(200, "PICTURE", "image/jpeg"));
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", placeholder.origin().toString().toUtf8());
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        LogCapture log;
        ApiService api(m_address);
        // auto makes a copy, so the changes take effect only once setOptions hands it back. The
        // mock's waiting times are cut to 10 ms to keep the test short.
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        tuned.voiceMockDelay = 10ms;
        api.setOptions(tuned);
        const GenerationResult result = run(callFor(name), api);
        // The other five calls have no mock to fall back on and give the same sentence about the
        // connection.
        if (!mocked) {
            QVERIFY(!result.success);
            QCOMPARE(
                result.error,
                std::optional<QString>(QStringLiteral(
                    "Could not connect to the engine. Please verify the engine is running or switch to \"Rent GPU\".")));
            return;
        }
        QVERIFY(result.success);
        QVERIFY(result.isMock);
        // The request asked for seed -1, but the mock reports a seed it chose itself, from 0 to
        // 99999.
        QVERIFY(result.seed >= 0 && result.seed < 100000);
        if (name == QLatin1String("image")) {
            QCOMPARE(result.imageBytes, QByteArray("PICTURE"));
            // The mock reports a fixed time: 1800 ms although its delay was set to 10 ms. The
            // voice mock does the same with 1200 ms.
            QCOMPARE(result.inferenceTimeMs, qint64(1800));
            QCOMPARE(log.matching("[ApiService] Backend unreachable. Falling back to mock generator.").size(), 1);
            const RecordedRequest seen = placeholder.requests().first();
            // Ties the picture to the result: the reported seed is the one in the fetched path, so
            // a seed of 42 must have asked for /seed/42/1024/1024. The square size follows from
            // the ratio 1:1.
            QCOMPARE(seen.path, QStringLiteral("/seed/%1/1024/1024").arg(result.seed));
        } else {
            // Checked before the bytes are read, because audioBytes is an optional and is
            // dereferenced on the next line.
            QVERIFY(result.isAudio);
            QCOMPARE(result.audioBytes->size(), 48044);
            QCOMPARE(result.inferenceTimeMs, qint64(1200));
            QCOMPARE(log.matching("[ApiService] Backend unreachable. Falling back to mock voice.").size(), 1);
        }
    }

    // A cloud gateway that cannot be reached is a failure, never a mock success.
    void unreachableCloudGatewayIsNoMock()
    {
        // Started so that a wrongly used mock would leave a trace. The count at the end must stay
        // at zero.
        FakeHttpServer placeholder;
        QVERIFY(placeholder.start());
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", placeholder.origin().toString().toUtf8());
        // Loopback, but not a local address by the engine's rule.
        m_address.setBaseUrl(QStringLiteral("http://127.0.0.2:%1").arg(unusedLoopbackPort()));
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        api.setOptions(tuned);
        // These two are the calls that have a mock for an unreachable local engine, so they are
        // the ones that could use it by mistake here.
        for (const QString &name : {QStringLiteral("image"), QStringLiteral("voice")}) {
            const GenerationResult result = run(callFor(name), api);
            QVERIFY(!result.success);
            QVERIFY(!result.isMock);
            // The sentence differs from the local one: it sends the user to the GPU page and does
            // not ask whether the engine is running.
            QCOMPARE(result.error, std::optional<QString>(QStringLiteral(
                                       "Could not connect to your cloud GPU. Please check the instance on the GPU "
                                       "page, then retry.")));
        }
        QCOMPARE(placeholder.requests().size(), 0);
    }

    // An engine that read the request and closed the connection before any answer may
    // have worked on it: a failure with a plain sentence, never the mock's made-up
    // success. Sent once, and no placeholder is fetched.
    void droppedAfterTheRequestIsNoMock_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("local");
        // Two rows for each of the seven calls, 14 in all, since the wording depends on where the
        // engine is.
        for (const QString &name : allCalls) {
            QTest::newRow(qPrintable(name + ", local")) << name << true;
            QTest::newRow(qPrintable(name + ", cloud")) << name << false;
        }
    }
    void droppedAfterTheRequestIsNoMock()
    {
        QFETCH(QString, name);
        QFETCH(bool, local);
        FakeHttpServer placeholder;
        QVERIFY(placeholder.start());
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", placeholder.origin().toString().toUtf8());
        // A bare socket server is used because the fault lies below HTTP: the request is taken in
        // and the connection ends with no status line at all.
        RawSocketServer engine(RawSocketServer::Behaviour::CloseAfterRequest);
        QVERIFY(engine.start());
        // The vendor's own origin is a cloud gateway, even on this computer.
        if (!local)
            m_home->setEnv("VELMORA_VENDOR_ORIGIN", engine.origin().toString().toUtf8());
        m_address.setBaseUrl(engine.origin().toString());
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        // Set although no mock is expected. If one did step in, the test would fail at once and
        // not after the full delay.
        tuned.voiceMockDelay = 10ms;
        api.setOptions(tuned);
        const GenerationResult result = run(callFor(name), api);
        QVERIFY(!result.success);
        QVERIFY(!result.isMock);
        QCOMPARE(result.error, std::optional<QString>(local ? QStringLiteral("The engine closed the connection before "
                                                                             "it answered. Please retry.")
                                                            : QStringLiteral("The cloud GPU closed the connection "
                                                                             "before it answered. Please retry.")));
        // Counts what the engine received. A silent second attempt would show as 2 and could make
        // the engine do the same work twice.
        QCOMPARE(engine.requests(), 1);
        QCOMPARE(placeholder.requests().size(), 0);
    }

    // The fallback mock looks at the parsed host: an address that only mentions a local
    // name in its path, user name or query is no engine on this computer.
    void mockOnlyForALoopbackHost_data()
    {
        QTest::addColumn<QString>("address");
        // One unused port serves the three rows. The addresses must refuse the connection, because
        // that is the failure that makes the fallback come into question.
        const quint16 port = unusedLoopbackPort();
        QTest::newRow("local name in the path") << QStringLiteral("http://127.0.0.2:%1/127.0.0.1").arg(port);
        // What stands before the @ is the user name, so the host is 127.0.0.2. A search for
        // "localhost" in the whole text would be fooled, as it would be by the path and the query
        // in the other rows.
        QTest::newRow("local name as user") << QStringLiteral("http://localhost@127.0.0.2:%1").arg(port);
        QTest::newRow("local name in the query") << QStringLiteral("http://127.0.0.2:%1/?via=localhost").arg(port);
    }
    void mockOnlyForALoopbackHost()
    {
        QFETCH(QString, address);
        FakeHttpServer placeholder;
        QVERIFY(placeholder.start());
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", placeholder.origin().toString().toUtf8());
        m_address.setBaseUrl(address);
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        tuned.voiceMockDelay = 10ms;
        api.setOptions(tuned);
        // Both calls that can be mocked are tried, so the host rule is checked for each of them.
        for (const QString &name : {QStringLiteral("image"), QStringLiteral("voice")}) {
            const GenerationResult result = run(callFor(name), api);
            QVERIFY2(!result.success, qPrintable(name));
            QVERIFY(!result.isMock);
        }
        // Also covers the case where a mock was started and then dropped: even a single fetch of a
        // placeholder would be counted.
        QCOMPARE(placeholder.requests().size(), 0);
    }

    // The mock the user picks answers whatever the engine address, marked as a mock.
    void pickedMockAnswersForAnyAddress()
    {
        m_address.setMockMode(true);
        // The .invalid ending is reserved and does not resolve, so success can come from the mock
        // alone. The address is also not a local one, which would rule out the fallback mock.
        m_address.setBaseUrl(QStringLiteral("https://gpu.example.invalid/ai-api/api/v1/gpu/gateway"));
        // The placeholder service is out of reach as well, so the image mock has to manage without
        // any network.
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", loopbackOrigin(unusedLoopbackPort()).toUtf8());
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        tuned.voiceMockDelay = 10ms;
        api.setOptions(tuned);
        const GenerationResult image = run(callFor("image"), api);
        QVERIFY(image.success && image.isMock);
        const GenerationResult voice = run(callFor("voice"), api);
        QVERIFY(voice.success && voice.isMock && voice.isAudio);
    }

    // An answer far larger than any picture is refused with a sentence, not stored.
    void hugePictureAnswerIsRefused()
    {
        // 60 MiB of bytes become 80 MiB of Base64 text. The options are left alone here, so this
        // is the one test that meets the default picture limit.
        const QByteArray junk = GeneratedMedia::pattern(60 * 1024 * 1024);
        m_engine->reply(
            "POST", "/generate",
            ScriptedResponse::text(200, "{\"image_base64\":\"" + junk.toBase64() + "\"}", "application/json"));
        ApiService api(m_address);
        const GenerationResult result = run(callFor("image"), api);
        QVERIFY(!result.success);
        QVERIFY(result.imageBytes.isEmpty());
        QVERIFY2(result.error && result.error->contains("too large"), qPrintable(result.error.value_or(QString())));
    }

    // Each kind of answer has its size bound; below it the media comes through, beyond it
    // the call fails with a sentence (also when the engine does not announce the size).
    void answerSizeBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mediaBytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("accepted");
        // The limits set in the test are 5000 bytes for pictures and sounds and 50000 for videos.
        // Base64 adds a third: 3000 bytes become 4000 characters and 9000 become 12000, so a row
        // lies on the same side of the limit whether media or text is counted.
        QTest::newRow("picture within") << "image" << 3000 << false << true;
        QTest::newRow("picture beyond") << "image" << 9000 << false << false;
        // Without an announced length the client cannot refuse from the header and has to notice
        // the excess while the body arrives.
        QTest::newRow("picture beyond, unannounced") << "tryon" << 9000 << true << false;
        QTest::newRow("picture far beyond") << "image" << 300000 << false << false;
        QTest::newRow("picture far beyond, unannounced") << "tryon" << 300000 << true << false;
        QTest::newRow("upscale beyond") << "enhance" << 9000 << false << false;
        QTest::newRow("voice within") << "voice" << 3000 << false << true;
        QTest::newRow("voice beyond") << "voice" << 9000 << false << false;
        QTest::newRow("video within") << "wan" << 30000 << false << true;
        QTest::newRow("video beyond") << "minimax" << 90000 << false << false;
        QTest::newRow("video beyond, unannounced") << "animate" << 90000 << true << false;
        // 600000 bytes are 800000 characters of Base64, sixteen times the video limit, again with
        // no length given in advance.
        QTest::newRow("video far beyond, unannounced") << "animate" << 600000 << true << false;
    }
    void answerSizeBounds()
    {
        QFETCH(QString, name);
        QFETCH(int, mediaBytes);
        QFETCH(bool, chunked);
        QFETCH(bool, accepted);
        QByteArray media = GeneratedMedia::pattern(mediaBytes);
        // The pattern gets the marker that its kind of file carries, "RIFF" at the start or "ftyp"
        // at byte 4. Four bytes replace four, so the size under test stays the same.
        if (name == QLatin1String("voice"))
            media.replace(0, 4, "RIFF");
        else if (mediaKeyFor(name) == QLatin1String("video_base64"))
            media.replace(4, 4, "ftyp");
        // Built by hand, not through replyJson, so that the same bytes can serve both the
        // announced and the unannounced form.
        const QByteArray body = "{\"" + mediaKeyFor(name).toLatin1() + "\":\"" + media.toBase64() + "\"}";
        if (chunked) {
            // No length announced: the body ends when the engine closes the connection.
            m_engine->onRaw("POST", pathFor(name),
                            [body](const RecordedRequest &, std::shared_ptr<DeferredResponder> held) {
                                QHttpServerResponder &out = held->responder();
                                out.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                                out.writeHeader("Content-Type", "application/json");
                                // Tells the client that the end of the connection is the end of
                                // the body, as there is neither a length nor chunked framing.
                                out.writeHeader("Connection", "close");
                                out.writeBody(body.constData(), body.size());
                                // The socket is asked for again at this point and may be null, in
                                // which case there is nothing left to close.
                                if (QTcpSocket *socket = held->socket()) {
                                    socket->flush();
                                    // Closes only after pending data has been written, so the
                                    // client receives the full body before the end.
                                    socket->disconnectFromHost();
                                }
                            });
        } else {
            m_engine->reply("POST", pathFor(name), ScriptedResponse::text(200, body, "application/json"));
        }
        ApiService api(m_address);
        auto tuned = api.options();
        // Three separate limits, one for each kind of media. The video limit is ten times the
        // others, so a video of 30000 bytes passes where a picture of 9000 does not.
        tuned.imageAnswerBytes = 5000;
        tuned.audioAnswerBytes = 5000;
        tuned.videoAnswerBytes = 50000;
        api.setOptions(tuned);
        const GenerationResult result = run(callFor(name), api);
        if (accepted) {
            QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
            // Staying below the limit must not alter anything: the bytes are compared in full, not
            // just their number.
            QCOMPARE(mediaOf(result), media);
            return;
        }
        // Both the missing media and the opening words are checked, so that an answer cut off and
        // then taken for bad Base64 would not pass as "too large".
        QVERIFY(!result.success);
        QVERIFY(mediaOf(result).isEmpty());
        QVERIFY2(result.error && result.error->startsWith("The engine's answer is too large"),
                 qPrintable(result.error.value_or(QString())));
    }

    // Media recognisably of another kind than the call makes is refused.
    void mediaOfAnotherKindIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("media");
        // Each row pairs a call with a file of another kind. In successAnswers bytes of no known
        // kind are accepted, so the refusal rests on recognising the wrong kind, not on missing
        // the right one.
        QTest::newRow("picture that is a video") << "image" << GeneratedMedia::mp4();
        QTest::newRow("picture that is a sound") << "enhance" << GeneratedMedia::wav(50);
        QTest::newRow("video that is a sound") << "wan" << GeneratedMedia::wav(50);
        QTest::newRow("sound that is a video") << "voice" << GeneratedMedia::mp4();
    }
    void mediaOfAnotherKindIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, media);
        // The key and the Base64 are correct for the call, which leaves the content as the one
        // reason to refuse.
        m_engine->replyJson("POST", pathFor(name), 200, {{mediaKeyFor(name), QString::fromLatin1(media.toBase64())}});
        ApiService api(m_address);
        const GenerationResult result = run(callFor(name), api);
        QVERIFY(!result.success);
        QVERIFY(mediaOf(result).isEmpty());
        QVERIFY2(result.error && result.error->contains("not the kind of media"),
                 qPrintable(result.error.value_or(QString())));
    }

    // An error answer's text reaches the user whole up to a few thousand characters (an
    // engine message with its details); a hostile one is cut.
    void longErrorTextsAreCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shown");
        // The length counts the whole detail: the opening words take 19 characters and 1181 times
        // "x" fill it up to 1200.
        QTest::newRow("a long message, whole") << 1200 << 1200;
        // Of 20000 characters 4001 are shown, an exact figure, so a change of the cut has to be
        // made here too.
        QTest::newRow("a hostile one, cut") << 20000 << 4001;
    }
    void longErrorTextsAreCut()
    {
        QFETCH(int, length);
        QFETCH(int, shown);
        const QString head = QStringLiteral("CUDA out of memory ");
        const QString detail = head + QString(length - head.size(), QLatin1Char('x'));
        m_engine->replyJson("POST", "/tryon", 500, {{"detail", detail}});
        ApiService api(m_address);
        const GenerationResult result = run(callFor("tryon"), api);
        QVERIFY(!result.success);
        // The beginning is the part that must survive, because that is where an engine message
        // says what went wrong.
        QVERIFY(result.error && result.error->startsWith("CUDA out of memory xxx"));
        QCOMPARE(result.error->size(), shown);
    }

    // Mock mode with a running engine: the requests that m_engine did or did not receive show
    // which calls the mode covers.
    void mockModeAnswersWithoutTheEngine()
    {
        m_address.setMockMode(true);
        // With the placeholder service out of reach the image mock returns its built-in PNG, which
        // makes the bytes below predictable.
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", loopbackOrigin(unusedLoopbackPort()).toUtf8());
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        tuned.voiceMockDelay = 10ms;
        api.setOptions(tuned);
        const GenerationResult image = run(callFor("image"), api);
        QVERIFY(image.success && image.isMock);
        QCOMPARE(image.imageBytes, OfflineMock::builtInPlaceholderPng());
        const GenerationResult voice = run(callFor("voice"), api);
        QVERIFY(voice.success && voice.isMock && voice.isAudio);
        // Nothing is scripted for this route, so the outcome itself is left open. What counts is
        // that the result is not marked as a mock and that the engine was asked once.
        const GenerationResult video = run(callFor("wan"), api); // no mock for video
        QVERIFY(!video.isMock);
        // The sum is zero only if both counts are, so neither of the mocked calls may have touched
        // the engine.
        QCOMPARE(m_engine->count("/generate") + m_engine->count("/voice"), 0);
        QCOMPARE(m_engine->count("/wan2_1"), 1);
    }

    // The placeholder service answers here, but with an error. That must lead to the built-in
    // image just as an unreachable service does, and still count as a success of the mock.
    void placeholderFailureGivesTheBuiltInImage()
    {
        FakeHttpServer placeholder;
        QVERIFY(placeholder.start());
        placeholder.replyJson("GET", "/seed/*", 503, {});
        m_home->setEnv("VELMORA_PLACEHOLDER_URL", placeholder.origin().toString().toUtf8());
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.imageMockDelay = 10ms;
        api.setOptions(tuned);
        GenerationRequest request = imageRequest();
        // Another ratio than the usual 1:1 shows that the size asked for follows the request: 1344
        // by 768 in place of 1024 by 1024.
        request.aspectRatio = QStringLiteral("16:9");
        const GenerationResult result = AwaitTask::run(api.generateImage(request));
        QVERIFY(result.success && result.isMock);
        QCOMPARE(result.imageBytes.size(), 70);
        // Only the end of the path is compared, since the seed before it is chosen by the mock.
        QVERIFY(placeholder.requests().first().path.endsWith("/1344/768"));
    }

    // Each of these local calls gets advice on switching to the cloud. The image call has a
    // sentence of its own, while video and voice share one.
    void timeouts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image")
            << "image"
            << "Image generation took longer than expected on CPU. Tip: Switch to \"Rent GPU\" at the top for instant 3-second generation, or retry.";
        QTest::newRow("video, local")
            << "wan"
            << "Generation took longer than expected on CPU. Tip: Click \"Rent GPU\" at the top for instant 2-second generations, or retry.";
        QTest::newRow("voice, local")
            << "voice"
            << "Generation took longer than expected on CPU. Tip: Click \"Rent GPU\" at the top for instant 2-second generations, or retry.";
    }
    void timeouts()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Takes the request but sends no answer, so the client's own limit has to end the call. A
        // refused connection would lead to the mock or to another sentence.
        m_engine->reply("POST", pathFor(name), ScriptedResponse::stall());
        ApiService api(m_address);
        auto tuned = api.options();
        // Voice has a limit of its own beside the general one. Both are shortened, so no row waits
        // for a default.
        tuned.generation = 200ms;
        tuned.voice = 200ms;
        api.setOptions(tuned);
        const GenerationResult result = run(callFor(name), api);
        QVERIFY(!result.success);
        QCOMPARE(result.error, std::optional<QString>(expected));
    }

    void remoteTimeoutNamesTheCloud()
    {
        FakeHttpServer gateway;
        QVERIFY(gateway.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        gateway.reply("POST", "/minimax", ScriptedResponse::stall());
        m_address.setBaseUrl(QStringLiteral("http://127.0.0.2:%1").arg(gateway.serverPorts().value(0)));
        ApiService api(m_address);
        auto tuned = api.options();
        tuned.generation = 200ms;
        api.setOptions(tuned);
        const GenerationResult result = run(callFor("minimax"), api);
        // Only the opening is compared. It shows that the remote wording was chosen and not the
        // advice about a slow CPU.
        QVERIFY(result.error && result.error->startsWith("Video generation timed out while waiting for Cloud GPU."));
    }

    // The address is read when the call starts; a later change affects later calls only.
    void addressIsReadAtTheStart()
    {
        m_engine->replyJson("POST", "/wan2_1", 200, {{"video_base64", "QQ=="}});
        ApiService api(m_address);
        // A QCoro task starts running when it is called, not when it is awaited, so the address is
        // read on this line, before the next one changes it.
        auto task = api.generateWan2_1("1:1", {}, {}, "", "p", 5, 10, "t2v-1.3B");
        // The new address leads nowhere. Had the call read it late, the connection would be
        // refused and the check below would fail.
        m_address.setBaseUrl(loopbackOrigin(unusedLoopbackPort()));
        QVERIFY(AwaitTask::run(std::move(task)).success);
    }

    // Large payloads go through the worker thread and come back intact.
    void largeMediaRoundTrip()
    {
        // 3 MiB, which become 4 MiB of Base64. The memory starts without defined content and is
        // filled completely by the loop.
        QByteArray video(3 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < video.size(); ++i)
            video[i] = char(i * 7 + (i >> 11));
        const QString motion = QString::fromLatin1(video.toBase64());
        m_engine->reply("POST", "/animate",
                        ScriptedResponse::text(200, "{\"video_base64\":\"" + video.toBase64() + "\",\"seed\":4}",
                                               "application/json"));
        ApiService api(m_address);
        const GenerationResult result = AwaitTask::run(api.animateCharacter("", "dance", 20, motion));
        QVERIFY(result.success);
        QCOMPARE(*result.videoBytes, video);
        QCOMPARE(result.seed, qint64(4));
        const QJsonObject sent = m_engine->requests("/animate").first().json();
        // The large text is checked on the way out too, as the engine received it, not just in the
        // decoded answer.
        QCOMPARE(sent.value("template_video_base64").toString(), motion);
    }

    // A large answer to a small request is decoded while it arrives: the same outcome.
    void largeAnswerToASmallRequest_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("escapeSlashes");
        QTest::addColumn<qsizetype>("badAt"); // where a character outside Base64 goes; -1: none
        QTest::newRow("plain") << QByteArray() << false << qsizetype(-1);
        QTest::newRow("data-URL prefix") << QByteArray("data:video/mp4;base64,") << false << qsizetype(-1);
        // JSON allows a slash to be written as \/, and the slash belongs to the Base64 alphabet,
        // so the escapes fall inside the media and must be undone before decoding.
        QTest::newRow("escaped slashes") << QByteArray() << true << qsizetype(-1);
        // Character 3145728 of 4194304, so three quarters of the text have been read when the
        // fault appears.
        QTest::newRow("bad character near the end") << QByteArray() << false << qsizetype(3 * 1024 * 1024);
        // A fault at character 2000 comes with almost all of the answer still to be received. It
        // must end in the same sentence as the late one.
        QTest::newRow("bad character near the start") << QByteArray() << false << qsizetype(2000);
    }
    void largeAnswerToASmallRequest()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, escapeSlashes);
        QFETCH(qsizetype, badAt);
        QByteArray video(3 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < video.size(); ++i)
            video[i] = char(i * 7 + (i >> 11));
        // The bad character is placed by its position in the finished text, after any escaping. No
        // row uses both, so the positions given above hold for the plain Base64.
        QByteArray text = video.toBase64();
        if (escapeSlashes)
            text.replace("/", "\\/");
        if (badAt >= 0)
            text[badAt] = '@';
        // The seed stands before the media here and after it in largeMediaRoundTrip, so both
        // orders of the keys are covered for large answers.
        m_engine->reply(
            "POST", "/wan2_1",
            ScriptedResponse::text(200, "{\"seed\":4,\"video_base64\":\"" + prefix + text + "\"}", "application/json"));
        ApiService api(m_address);
        const GenerationResult result = run(callFor("wan"), api);
        // The sentence is the same as in unreadableAnswers: how an answer was decoded must make no
        // difference to what the user reads.
        if (badAt >= 0) {
            QVERIFY(!result.success);
            QCOMPARE(result.error, std::optional<QString>(QStringLiteral(
                                       "The engine sent an answer the studio could not read. Please retry.")));
            return;
        }
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QVERIFY(*result.videoBytes == video);
        QCOMPARE(result.seed, qint64(4));
    }

    // Shuts the client down while a request is under way and expects the waiting task to end with
    // a failure, not to hang or to touch freed memory.
    void disposedClientFailsWithoutCrashing()
    {
        // Keeps the request open, so the task cannot have finished by itself before dispose is
        // called.
        m_engine->reply("POST", "/tryon", ScriptedResponse::stall());
        auto *api = new ApiService(m_address);
        auto task = api->generateTryOn("tops", "R0FS", "model", "UEVS", 30, 2.5);
        // Keeps the event loop going until the server has seen the request. Without this wait
        // dispose could come before anything was sent, which is another case.
        QTRY_COMPARE(m_engine->count("/tryon"), 1);
        api->dispose();
        // The task is brought to its end before the client is deleted, as the coroutine belongs to
        // a call on that object.
        const GenerationResult result = AwaitTask::run(std::move(task));
        QVERIFY(!result.success);
        delete api;
    }
};

// Supplies a main without a GUI application. The .moc include must stay with it, since the class
// with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestApiServiceGeneration)
#include "tst_api_service_generation.moc"
