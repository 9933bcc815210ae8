#pragma once

class FakeHttpServer;
class StandinState;

// The engine stand-in: health, the model list and switch, image and speech generation
// answered with generated media.
void addEngineRoutes(FakeHttpServer &server, StandinState &state);
