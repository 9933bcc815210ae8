/*
 * Registers fixed answers for an engine's HTTP calls on a FakeHttpServer. Pictures and sound are
 * generated and encoded once, while install runs, and then repeated for every request, whatever
 * its body asks for. The video body is the exception: its routes share one buffer that is filled
 * on first use. The handlers own copies of what they need, so the Options may go away after
 * install, and a route a test adds later overrides the one set here.
 */
#include "support/fake_engine_routes.h"

#include <QJsonArray>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QTcpSocket>

#include <memory>

#include "support/fake_http_server.h"
#include "support/generated_media.h"

namespace FakeEngineRoutes {

namespace {
// Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

ScriptedResponse ok(const QJsonObject &object)
{
    return ScriptedResponse::json(200, object);
}

QJsonArray models()
{
    // Only the first entry is active, and that never changes: /models/switch answers "ok" without
    // touching this list.
    const auto entry = [](const char *id, const char *label, const char *mode, bool active) {
        return QJsonObject{
            {"id", id},      {"label", label}, {"mode", mode}, {"is_active", active}, {"is_downloaded", true},
            {"gated", false}};
    };
    return QJsonArray{entry("stabilityai/stable-diffusion-xl-base-1.0", "SDXL Base 1.0", "image", true),
                      entry("Wan-AI/Wan2.1-T2V-1.3B-Diffusers", "Wan 2.1 T2V 1.3B", "video", false),
                      entry("ResembleAI/chatterbox", "Chatterbox TTS", "voice", false)};
}
} // namespace

// Joining the pieces by hand gives valid JSON because Base64 holds no quote, backslash or control
// character. The three bytes "abc" become {"video_base64":"YWJj","seed":42}.
QByteArray videoAnswerBody(const QByteArray &video)
{
    return QByteArrayLiteral("{\"video_base64\":\"") + video.toBase64() + QByteArrayLiteral("\",\"seed\":42}");
}

void install(FakeHttpServer &server, const Options &options)
{
    const QString image = base64(GeneratedMedia::png(512, 512));
    const QString smallImage = base64(GeneratedMedia::png(320, 240));
    // The clip is made with ffmpeg on the first video request, so that the engine
    // answers its health check at once.
    auto video = std::make_shared<QByteArray>(options.videoAnswer);
    const QString audio = base64(GeneratedMedia::wav(1500));
    const QString device = options.deviceName;

    server.on("GET", "/health", [device](const RecordedRequest &) {
        return ok({{"status", "ok"}, {"device_name", device}});
    });
    server.on("GET", "/models/available", [](const RecordedRequest &) { return ok({{"models", models()}}); });
    server.replyJson("POST", "/models/switch", 200, {{"status", "ok"}});

    // Width and height repeat the size of the picture generated above; change them together.
    const QJsonObject imageAnswer{{"image_base64", image},         {"seed", 1234}, {"inference_time_ms", 850},
                                  {"active_loras", QJsonObject{}}, {"width", 512}, {"height", 512}};
    server.replyJson("POST", "/generate", 200, imageAnswer);
    server.replyJson("POST", "/tryon", 200, {{"image_base64", image}, {"seed", 77}, {"inference_time_ms", 1200}});
    server.replyJson("POST", "/enhance", 200,
                     {{"image_base64", image}, {"inference_time_ms", 640}, {"width", 512}, {"height", 512}});
    // The three paths share the `video` buffer, so the first request to any of them fills it for
    // all. A body given in the options is already there and no clip is made. The filled buffer is
    // never empty, since the JSON around the clip is always written, so the clip is made at most
    // once.
    for (const char *path : {"/wan2_1", "/minimax", "/animate"}) {
        if (options.unannouncedVideo) {
            // A raw route is needed here because writeScripted, which plain routes go through,
            // always sends a Content-Length.
            server.onRaw("POST", QString::fromLatin1(path),
                         [video](const RecordedRequest &, std::shared_ptr<DeferredResponder> held) {
                             if (video->isEmpty())
                                 *video = videoAnswerBody(GeneratedMedia::mp4());
                             QHttpServerResponder &out = held->responder();
                             out.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                             out.writeHeader("Content-Type", "application/json");
                             out.writeHeader("Connection", "close");
                             out.writeBody(*video);
                             // With no length announced, closing the connection marks the end of
                             // the body. disconnectFromHost() sends what is still buffered before
                             // it closes; abort() would cut the video short. The socket is null if
                             // it has been deleted meanwhile.
                             if (QTcpSocket *socket = held->socket())
                                 socket->disconnectFromHost();
                         });
            // Without this the plain route below would be added as well and, being newer, would
            // win over the raw one.
            continue;
        }
        server.on("POST", QString::fromLatin1(path), [video](const RecordedRequest &) {
            if (video->isEmpty())
                *video = videoAnswerBody(GeneratedMedia::mp4());
            // The buffer is already serialised JSON, so it goes out as text with the JSON content
            // type.
            return ScriptedResponse::text(200, *video, "application/json");
        });
    }
    server.replyJson("POST", "/voice", 200,
                     {{"audio_base64", audio}, {"seed", 7}, {"inference_time_ms", 600}, {"sample_rate", 24000}});

    server.replyJson("GET", "/loras", 200, {{"active_loras", QJsonObject{}}});
    server.replyJson("POST", "/loras/load", 200, {{"status", "loaded"}});
    server.replyJson("POST", "/loras/unload", 200, {{"status", "unloaded"}});
    server.replyJson("POST", "/loras/scale", 200, {{"status", "scaled"}});

    server.replyJson("GET", "/api/camera/frame", 200,
                     {{"success", true},
                      {"image_base64", smallImage},
                      {"width", 320},
                      {"height", 240},
                      {"feedback_code", "ok"},
                      {"feedback_text", "Face centred. Ready to capture."},
                      {"can_capture", true},
                      {"face_metrics", QJsonObject{{"bbox", QJsonArray{100, 60, 120, 120}}}}});
    server.replyJson("POST", "/api/camera/capture", 200,
                     {{"success", true},
                      {"file_name", "capture.png"},
                      {"feedback_text", "Captured."},
                      {"image_base64", smallImage}});
    server.replyJson("POST", "/api/camera/release", 200, {{"status", "released"}});
    server.replyJson("GET", "/video/status", 200, {{"has_video", false}});
    // Agrees with /video/status above, which says there is no video to recover.
    server.replyJson("GET", "/video/latest", 404, {{"detail", "No video"}});
}

} // namespace FakeEngineRoutes
