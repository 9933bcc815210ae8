#pragma once

#include <QByteArray>
#include <QString>

class FakeHttpServer;

// The inference engine's HTTP protocol on a FakeHttpServer, answered with generated
// media: health, the model list and switch, every generation call, adapters, the
// webcam and video recovery. Shared by the fake engine program, tests and the local
// stand-in.
namespace FakeEngineRoutes {

struct Options
{
    QString deviceName = QStringLiteral("Stand-in CPU");
    // When set, the body of every video answer: the whole JSON (benchmarks serve a
    // large answer through it).
    QByteArray videoAnswer;
    // Video answers announce no length: the body ends when the engine closes the
    // connection, as some proxies answer.
    bool unannouncedVideo = false;
};

void install(FakeHttpServer &server, const Options &options = {});

// {"video_base64": <Base64 of `video`>, "seed": 42}, written without a JSON pass.
QByteArray videoAnswerBody(const QByteArray &video);

} // namespace FakeEngineRoutes
