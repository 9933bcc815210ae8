#pragma once

#include <optional>

#include <QString>

#include "support/fake_http_server.h"

class FakeHttpServer;
class StandinState;

// The engine stand-in: health, the model list and switch, image and speech generation
// answered with generated media. `prefix` goes before every path (a cloud gateway's
// path on the vendor stand-in).
void addEngineRoutes(FakeHttpServer &server, StandinState &state, const QString &prefix = QString());

// Test directives in a prompt: "[hold]" keeps the request open without an answer (a
// generation that runs until the studio goes), "[fail]" answers 500 with a detail,
// "[slow]" answers as usual after slowAnswerMs (long enough to see a generation run).
inline constexpr int slowAnswerMs = 600;
std::optional<ScriptedResponse> promptDirective(const RecordedRequest &request);
