#pragma once

class FakeHttpServer;
class StandinState;

// Model downloads for the stand-in vendor: one small model ("realesrgan-x4plus", a
// 64 MiB weights file with its checksum) served slowly enough that a download can be
// paused, resumed and deleted by hand in the studio.
void addModelDownloadRoutes(FakeHttpServer &server, StandinState &state);
