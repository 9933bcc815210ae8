// The vendor stand-in's cloud area: a small GPU market, rentals that go through
// provisioning to ready (also over the instance-status stream on the same port), the
// user's instances, the profile, and a personal library that keeps what is saved. The
// demo account's identity and credits come from the shared state.
#include "support/fake_http_server.h"
#include "support/fake_vendor_cloud.h"
#include "support/fake_vendor_library.h"
#include "standin_state.h"
#include "vendor_routes.h"

void addVendorCloudRoutes(FakeHttpServer &server, StandinState &state)
{
    auto *cloud = new FakeVendorCloud(&server, StandinState::vendorBase);
    cloud->provisioningStepMs = state.provisioningStepMs;
    cloud->sendsStatusOnOpen = true;
    cloud->acceptsToken = [&state](const QString &token) { return state.isAccessToken(token); };

    FakeVendorLibrary *library = cloud->library();
    library->profile.insert("displayName", state.account.displayName);
    library->profile.insert("isPublicProfile", true);
    library->profile.insert("storageQuotaGB", 20);
    library->profileOverlay = [&state](QJsonObject &profile) {
        profile.insert("_id", state.account.id);
        profile.insert("username", state.account.username);
        profile.insert("email", state.account.email);
        profile.insert("credits", double(state.account.credits));
    };
    library->onCreditsSpent = [&state](double credits) {
        state.account.credits -= qint64(credits);
    };
}
