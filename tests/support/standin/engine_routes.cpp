/*
 * Registers the engine's HTTP calls on a FakeHttpServer and answers them with fixed JSON or with
 * media generated for the request. The image and speech handlers share one path: the prompt's test
 * directive is looked at first and may end the call, then the media is built and packed as base64
 * into JSON, and last the answer is given its delay. Two further routes act on the requests the
 * server is holding because of "[hold]", so a test run can count them and let them go. Handlers
 * keep nothing between calls.
 */
#include "engine_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSize>

#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "standin_state.h"

namespace {

QJsonObject model(const QString &id, const QString &label, const QString &mode, bool active)
{
    return {{"id", id}, {"label", label}, {"mode", mode}, {"is_active", active}, {"is_downloaded", true}};
}

// Image size for an aspect ratio, at most 768 px on the long side.
QSize sizeFor(const QString &aspectRatio)
{
    // The long side is 768 in each case; 4:5 gives 768 * 4 / 5 = 614.4, cut to 614.
    if (aspectRatio == QLatin1String("16:9"))
        return {768, 432};
    if (aspectRatio == QLatin1String("9:16"))
        return {432, 768};
    if (aspectRatio == QLatin1String("4:5"))
        return {614, 768};
    // Also the answer for "1:1" and for a ratio not listed above, so an unknown ratio gives a
    // square image and no error.
    return {768, 768};
}

int seedOf(const QJsonObject &request)
{
    // A missing or non-numeric seed reads as -1 and so counts as "pick one", as does a negative
    // seed sent by the client. The pick lies in 0 to 99999.
    const int seed = request.value("seed").toInt(-1);
    return seed >= 0 ? seed : int(QRandomGenerator::global()->bounded(100000));
}

ScriptedResponse imageAnswer(const RecordedRequest &request)
{
    const QJsonObject body = request.json();
    const QString ratio = body.value("aspect_ratio").toString(QStringLiteral("1:1"));
    const QSize size = sizeFor(ratio);
    // Taken once and used for both the picture and the reply: a second call could draw another
    // random seed, and the reported one would no longer reproduce the image.
    const int seed = seedOf(body);
    const QByteArray image = GeneratedMedia::png(size.width(), size.height(), quint32(seed));
    // The ratio goes back as it was sent, even when sizeFor fell back to a square: "3:2" is
    // answered with 768 x 768 and "3:2".
    return ScriptedResponse::json(200, QJsonObject{{"image_base64", QString::fromLatin1(image.toBase64())},
                                                   {"seed", seed},
                                                   {"inference_time_ms", 900},
                                                   {"active_loras", QJsonObject()},
                                                   {"width", size.width()},
                                                   {"height", size.height()},
                                                   {"aspect_ratio", ratio}});
}

} // namespace

// An empty result means the caller goes on with its normal answer. "[hold]" is tested first, so it
// wins when a prompt carries both marks; a missing prompt reads as empty text and matches neither.
std::optional<ScriptedResponse> promptDirective(const RecordedRequest &request)
{
    const QString prompt = request.json().value("prompt").toString();
    if (prompt.contains(QLatin1String("[hold]")))
        return ScriptedResponse::stall();
    if (prompt.contains(QLatin1String("[fail]")))
        return ScriptedResponse::json(500, QJsonObject{{"detail", "The stand-in refused this prompt."}});
    return std::nullopt;
}

namespace {
// The answer, later when the prompt asks for a slow one.
ScriptedResponse paced(const RecordedRequest &request, ScriptedResponse response)
{
    if (request.json().value("prompt").toString().contains(QLatin1String("[slow]")))
        response.delayMs = slowAnswerMs;
    return response;
}
} // namespace

// The held-request handlers keep a reference to the server they are registered on, and `prefix` is
// only needed while the paths are being built.
void addEngineRoutes(FakeHttpServer &server, StandinState &, const QString &prefix)
{
    // For a run that leaves a "[hold]" generation behind (the screen tour): the held
    // requests get a refusal, so the studio's next generations are not queued behind it.
    server.on("POST", prefix + QStringLiteral("/standin/release-held"), [&server](const RecordedRequest &) {
        const int released = server.answerStalled(
            ScriptedResponse::json(500, QJsonObject{{"detail", "Released by the stand-in."}}));
        return ScriptedResponse::json(200, QJsonObject{{"released", released}});
    });
    // How many such requests it holds now, for a run that waits until they arrived.
    server.on("GET", prefix + QStringLiteral("/standin/held"), [&server](const RecordedRequest &) {
        return ScriptedResponse::json(200, QJsonObject{{"held", server.stalledCount()}});
    });

    server.replyJson("GET", prefix + QStringLiteral("/health"), 200,
                     {{"status", "ok"}, {"device", "cpu"}, {"device_name", "Local stand-in (CPU)"}});

    // Built once at registration, so "is_active" stays on the first entry whatever a later switch
    // asks for.
    const QJsonArray models{
        model("stabilityai/stable-diffusion-xl-base-1.0", "SDXL Base 1.0", "image", true),
        model("Tongyi-MAI/Z-Image-Turbo", "Z-Image Turbo", "image", false),
        model("black-forest-labs/FLUX.1-Kontext-dev", "FLUX.1 Kontext [dev]", "image", false),
        model("ResembleAI/chatterbox", "Chatterbox TTS", "voice", false),
        model("Wan-AI/Wan2.1-T2V-1.3B-Diffusers", "Wan 2.1 T2V 1.3B", "video", false),
    };
    server.replyJson("GET", prefix + QStringLiteral("/models/available"), 200, {{"models", models}});
    server.on("POST", prefix + QStringLiteral("/models/switch"), [](const RecordedRequest &request) {
        // A missing or non-text id reads as empty and is refused too; any other id is accepted
        // without a look at the list.
        if (request.json().value("model_id").toString().isEmpty())
            return ScriptedResponse::json(422, QJsonObject{{"detail", "model_id is required"}});
        return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
    });

    server.on("POST", prefix + QStringLiteral("/generate"), [](const RecordedRequest &request) {
        // Comes before the media is made, so held and failing prompts cost no image and never get
        // the "[slow]" delay.
        if (auto directive = promptDirective(request))
            return *directive;
        return paced(request, imageAnswer(request));
    });
    server.on("POST", prefix + QStringLiteral("/voice"), [](const RecordedRequest &request) {
        if (auto directive = promptDirective(request))
            return *directive;
        const QByteArray audio = GeneratedMedia::wav(1000);
        return paced(request,
                     ScriptedResponse::json(200, QJsonObject{{"audio_base64", QString::fromLatin1(audio.toBase64())},
                                                             {"seed", seedOf(request.json())},
                                                             {"inference_time_ms", 700},
                                                             {"sample_rate", 24000}}));
    });
}
