#pragma once

class FakeHttpServer;
class StandinState;

// The vendor stand-in. Each area of the vendor's REST service (under
// StandinState::vendorBase) registers its routes through one function defined in a
// file of its own; main.cpp calls them all.

// GET /health of the service.
void addVendorHealthRoutes(FakeHttpServer &server, StandinState &state);

// The public placeholder-image service of the offline image mock, under "/placeholder".
void addPlaceholderImageRoutes(FakeHttpServer &server, StandinState &state);

// The account and session routes ("/auth/...", "/users/me", "/payments/sync-credits").
void addVendorAuthRoutes(FakeHttpServer &server, StandinState &state);
