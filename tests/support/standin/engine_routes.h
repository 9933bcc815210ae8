#pragma once

#include <optional>

#include "support/fake_http_server.h"

class FakeHttpServer;
class StandinState;

// The engine stand-in: health, the model list and switch, image and speech generation
// answered with generated media.
void addEngineRoutes(FakeHttpServer &server, StandinState &state);

// Test directives in a prompt: "[hold]" keeps the request open without an answer (a
// generation that runs until the studio goes), "[fail]" answers 500 with a detail.
std::optional<ScriptedResponse> promptDirective(const RecordedRequest &request);
