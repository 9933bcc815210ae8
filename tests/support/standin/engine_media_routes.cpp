/*
 * Registers canned answers for an engine's video, picture, LoRA and camera routes under a given
 * prefix. Video, try-on and enhance requests run a handler each time; the rest get replies fixed
 * at registration. Pictures are generated here and travel as base64 text inside the JSON.
 */
#include "engine_media_routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

#include "engine_routes.h"
#include "support/fake_engine_routes.h"
#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "standin_state.h"

namespace {
QString base64Png(int width, int height)
{
    return QString::fromLatin1(GeneratedMedia::png(width, height).toBase64());
}

// From 0 to 99999, as the upper bound is exclusive.
int randomSeed()
{
    return int(QRandomGenerator::global()->bounded(100000));
}
} // namespace

void addEngineMediaRoutes(FakeHttpServer &server, StandinState &, const QString &prefix)
{
    // Made on the first video request (ffmpeg takes a moment), then reused.
    auto clip = std::make_shared<QByteArray>();
    // The three routes share one clip through the captured pointer, which also keeps it alive
    // after this function returns.
    for (const char *path : {"/wan2_1", "/minimax", "/animate"}) {
        server.on("POST", prefix + QString::fromLatin1(path), [clip](const RecordedRequest &request) {
            // A directive found in the request replaces the normal answer and is returned before
            // any clip is made.
            if (auto directive = promptDirective(request))
                return *directive;
            // What is kept is the finished answer body, not the bare MP4, so later requests skip
            // the encoding as well.
            if (clip->isEmpty())
                *clip = FakeEngineRoutes::videoAnswerBody(GeneratedMedia::mp4());
            return ScriptedResponse::text(200, *clip, "application/json");
        });
    }
    server.on("POST", prefix + QStringLiteral("/tryon"), [](const RecordedRequest &) {
        return ScriptedResponse::json(
            200,
            QJsonObject{{"image_base64", base64Png(384, 512)}, {"seed", randomSeed()}, {"inference_time_ms", 1400}});
    });
    server.on("POST", prefix + QStringLiteral("/enhance"), [](const RecordedRequest &request) {
        // A missing or non-numeric scale counts as 2, and others are held between 1 and 4: 3 gives
        // a 768-pixel square, 9 is cut to 4 and gives 1024. The reported width and height follow
        // the same value.
        const int scale = qBound(1, request.json().value("scale").toInt(2), 4);
        return ScriptedResponse::json(200, QJsonObject{{"image_base64", base64Png(256 * scale, 256 * scale)},
                                                       {"inference_time_ms", 800},
                                                       {"width", 256 * scale},
                                                       {"height", 256 * scale}});
    });

    // These replies keep no state: after a load the list of active LoRAs is still empty.
    server.replyJson("GET", prefix + QStringLiteral("/loras"), 200, {{"active_loras", QJsonObject{}}});
    server.replyJson("POST", prefix + QStringLiteral("/loras/load"), 200, {{"status", "loaded"}});
    server.replyJson("POST", prefix + QStringLiteral("/loras/unload"), 200, {{"status", "unloaded"}});
    server.replyJson("POST", prefix + QStringLiteral("/loras/scale"), 200, {{"status", "scaled"}});

    // Encoded once and used by both the frame and the capture reply, so a capture returns the very
    // picture the preview showed. Its size must match the width and height reported below.
    const QString frame = base64Png(320, 240);
    server.replyJson("GET", prefix + QStringLiteral("/api/camera/frame"), 200,
                     {{"success", true},
                      {"image_base64", frame},
                      {"width", 320},
                      {"height", 240},
                      {"feedback_code", "ok"},
                      {"feedback_text", "Face centred. Ready to capture."},
                      {"can_capture", true},
                      {"face_metrics", QJsonObject{{"bbox", QJsonArray{100, 60, 120, 120}}}}});
    server.replyJson(
        "POST", prefix + QStringLiteral("/api/camera/capture"), 200,
        {{"success", true}, {"file_name", "capture.png"}, {"feedback_text", "Captured."}, {"image_base64", frame}});
    server.replyJson("POST", prefix + QStringLiteral("/api/camera/release"), 200, {{"status", "released"}});
    server.replyJson("GET", prefix + QStringLiteral("/video/status"), 200, {{"has_video", false}});
    // Agrees with the status above, which reports that there is no video.
    server.replyJson("GET", prefix + QStringLiteral("/video/latest"), 404, {{"detail", "No video"}});
}
