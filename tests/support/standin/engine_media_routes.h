#pragma once

#include <QString>

class FakeHttpServer;
class StandinState;

// The rest of the engine protocol for the stand-in: the three video calls (a short MP4
// made with ffmpeg), try-on and upscaling (PNG), adapters, the webcam and video recovery.
// `prefix` goes before every path.
void addEngineMediaRoutes(FakeHttpServer &server, StandinState &state, const QString &prefix = QString());
