// The vendor stand-in's cloud area: a small GPU market, rentals that go through
// provisioning to ready (also over the instance-status stream on the same port), the
// user's instances, the profile, and a personal library that keeps what is saved. The
// demo account's identity and credits come from the shared state. For a run that visits
// many screens in one process (the screen tour), routes of the stand-in's own put the
// cloud back as it started, set the pace of the next rentals and the profile's fields.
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
    library->onCreditsSpent = [&state](double credits) { state.account.credits -= qint64(credits); };

    const QJsonObject startingProfile = library->profile;
    const int startingStepMs = cloud->provisioningStepMs;
    server.on("POST", StandinState::vendorBase + QStringLiteral("/standin/reset-cloud"),
              [cloud, library, startingProfile, startingStepMs](const RecordedRequest &) {
                  cloud->forgetRentals();
                  cloud->provisioningStepMs = startingStepMs;
                  library->profile = startingProfile;
                  return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
              });
    // The time between the steps of the next rentals: {"stepMs": N}.
    server.on("POST", StandinState::vendorBase + QStringLiteral("/standin/provisioning-pace"),
              [cloud](const RecordedRequest &request) {
                  const int stepMs = request.json().value("stepMs").toInt();
                  if (stepMs < 1)
                      return ScriptedResponse::json(400, QJsonObject{{"detail", "stepMs must be positive"}});
                  cloud->provisioningStepMs = stepMs;
                  return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
              });
    // How the next rents are answered: {"answer": "normal" | "late" | "dropped" |
    // "unreadable", "delayMs": N} (a late answer comes N ms after the rent was made).
    server.on("POST", StandinState::vendorBase + QStringLiteral("/standin/rent-answer"),
              [cloud](const RecordedRequest &request) {
                  const QString answer = request.json().value("answer").toString();
                  using A = FakeVendorCloud::RentAnswer;
                  const QHash<QString, A> answers{
                      {"normal", A::normal}, {"late", A::late}, {"dropped", A::dropped}, {"unreadable", A::unreadable}};
                  if (!answers.contains(answer))
                      return ScriptedResponse::json(400, QJsonObject{{"detail", "unknown answer"}});
                  cloud->rentAnswer = answers.value(answer);
                  cloud->rentAnswerDelayMs = request.json().value("delayMs").toInt();
                  return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
              });
    // How many rent requests arrived and instances exist (stopped ones included).
    server.on("GET", StandinState::vendorBase + QStringLiteral("/standin/rentals"), [cloud](const RecordedRequest &) {
        return ScriptedResponse::json(
            200, QJsonObject{{"rentRequests", cloud->rentRequests}, {"instances", int(cloud->instances().size())}});
    });
    // The body's members are laid over the profile; a null removes one.
    server.on("POST", StandinState::vendorBase + QStringLiteral("/standin/profile"),
              [library](const RecordedRequest &request) {
                  const QJsonObject fields = request.json();
                  for (auto it = fields.begin(); it != fields.end(); ++it) {
                      if (it.value().isNull())
                          library->profile.remove(it.key());
                      else
                          library->profile.insert(it.key(), it.value());
                  }
                  return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
              });
}
