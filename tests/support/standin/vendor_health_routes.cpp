/*
 * Answers the health check with a fixed 200 and an enveloped "ok" status.
 */
#include "support/fake_http_server.h"
#include "standin_state.h"
#include "vendor_routes.h"

void addVendorHealthRoutes(FakeHttpServer &server, StandinState &)
{
    server.replyJson("GET", StandinState::vendorBase + "/health", 200,
                     StandinState::envelope(QJsonObject{{"status", "ok"}}));
}
