// The vendor stand-in's account and session routes for the demo account: sign-in,
// registration (answered, never stored), renewal, sign-out, the two reset steps, the
// profile and the credit sync.
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <memory>

#include "support/fake_http_server.h"
#include "standin_state.h"
#include "vendor_routes.h"

namespace {

QString path(const char *route)
{
    return StandinState::vendorBase + QLatin1String(route);
}

// The error counterpart of StandinState::envelope. "errors" is present even when there are none,
// as an empty array.
ScriptedResponse failure(int status, const QString &message, const QStringList &errors = {})
{
    return ScriptedResponse::json(
        status, QJsonObject{{"success", false}, {"message", message}, {"errors", QJsonArray::fromStringList(errors)}});
}

// Read from the account at the time of the call, so credits changed by other routes show up at
// once. The password is left out, and the storage figures are fixed.
QJsonObject profile(const DemoAccount &account)
{
    return QJsonObject{{"_id", account.id},       {"username", account.username},
                       {"email", account.email},  {"displayName", account.displayName},
                       {"isPublicProfile", true}, {"storageQuotaGB", 20},
                       {"storageUsedGB", 1.5},    {"credits", double(account.credits)}};
}

// Issues a new token pair on each call and stores both in the shared state, so it belongs only
// after the caller has checked the credentials or the refresh token.
ScriptedResponse session(StandinState &state, int status)
{
    return ScriptedResponse::json(status,
                                  StandinState::envelope(QJsonObject{{"user", profile(state.account)},
                                                                     {"accessToken", state.issueAccessToken()},
                                                                     {"refreshToken", state.issueRefreshToken()}}));
}

// The stand-in keeps nothing between runs, so a refresh token of its own form from an
// earlier run is honoured (the studio restarted by scripts/run stays signed in);
// tokens given back through sign-out are not.
bool acceptsRefreshToken(const StandinState &state, const QSet<QString> &revoked, const QString &token)
{
    // Has to come first: a token that was given back still has the right form and would pass the
    // pattern test below.
    if (revoked.contains(token))
        return false;
    if (state.isRefreshToken(token))
        return true;
    // Matches the whole text: the prefix and the 48 lowercase hex digits that issueRefreshToken
    // produces from 24 bytes.
    static const QRegularExpression form(QStringLiteral("\\Arefresh-[0-9a-f]{48}\\z"));
    return form.match(token).hasMatch();
}

} // namespace

void addVendorAuthRoutes(FakeHttpServer &server, StandinState &state)
{
    // Shared by the renewal and sign-out handlers, which keep it alive after this function
    // returns. `state` is held by reference instead, so it must outlive the server's handlers.
    auto revoked = std::make_shared<QSet<QString>>();
    const QString resetCode = QStringLiteral("123456");

    server.on("POST", path("/auth/login"), [&state](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // The email is compared without regard to case, the password exactly. Both failures give
        // the same message.
        if (body.value("email").toString().compare(state.account.email, Qt::CaseInsensitive) != 0
            || body.value("password").toString() != state.account.password)
            return failure(401, QStringLiteral("Invalid email or password"));
        return session(state, 200);
    });

    server.on("POST", path("/auth/register"), [&state](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // The demo address gets 409 with a field error and any other address 403, so a client can
        // be shown both kinds of refusal.
        if (body.value("email").toString().compare(state.account.email, Qt::CaseInsensitive) == 0)
            return failure(409, QStringLiteral("Registration failed"), {QStringLiteral("Email already registered.")});
        // One account only: the new user is signed in as the demo account.
        return failure(403, QStringLiteral("Registration is closed on the local stand-in"),
                       {QStringLiteral("Sign in with demo@halvex.test / halvex-demo.")});
    });

    server.on("POST", path("/auth/refresh"), [&state, revoked](const RecordedRequest &request) {
        const QString token = request.json().value("refreshToken").toString();
        if (!acceptsRefreshToken(state, *revoked, token))
            return failure(401, QStringLiteral("Invalid or expired refresh token"));
        // A refresh token works once. Removing it from the state is not enough, since its form
        // alone would still be accepted; the revoked set is what stops it. Renewing with token A
        // returns token B, and sending A again gets 401.
        state.revokeRefreshToken(token);
        revoked->insert(token);
        return session(state, 200);
    });

    // Answers 200 for any token, known or not, so signing out twice succeeds. The token joins the
    // revoked set even if an earlier run issued it, which keeps it from being renewed later in
    // this run.
    server.on("POST", path("/auth/logout"), [&state, revoked](const RecordedRequest &request) {
        const QString token = request.json().value("refreshToken").toString();
        state.revokeRefreshToken(token);
        revoked->insert(token);
        return ScriptedResponse::json(200, StandinState::envelope(QJsonValue(), QStringLiteral("Logged out")));
    });

    // Sends no mail and gives the same answer for any address; the code is put in the message so
    // that the next step can be done by hand.
    server.on("POST", path("/auth/forgot-password"), [resetCode](const RecordedRequest &request) {
        const QString email = request.json().value("email").toString();
        return ScriptedResponse::json(
            200, QJsonObject{{"success", true},
                             {"message", QStringLiteral("We sent a 6-digit code to %1 (on the stand-in it is %2).")
                                             .arg(email, resetCode)}});
    });

    server.on("POST", path("/auth/reset-password"), [&state, resetCode](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // Both the address and the code must match, and either mismatch gives the same 400.
        if (body.value("email").toString().compare(state.account.email, Qt::CaseInsensitive) != 0
            || body.value("code").toString() != resetCode)
            return failure(400, QStringLiteral("Invalid or expired verification code"));
        // Changes the shared account in memory: sign-in expects the new password until the program
        // ends, and a restart brings the default back. Tokens already issued are left alone.
        state.account.password = body.value("newPassword").toString();
        return ScriptedResponse::json(
            200, QJsonObject{{"success", true},
                             {"message", QStringLiteral("Password reset. Sign in with your new password.")}});
    });

    server.on("GET", path("/users/me"), [&state](const RecordedRequest &request) {
        // A missing or non-bearer header yields an empty token, which was never issued, so it ends
        // in the same 401 as an unknown one.
        if (!state.isAccessToken(StandinState::bearer(request.header("Authorization"))))
            return failure(401, QStringLiteral("Unauthorized"));
        return ScriptedResponse::json(200, StandinState::envelope(profile(state.account)));
    });

    server.on("POST", path("/payments/sync-credits"), [&state](const RecordedRequest &request) {
        if (!state.isAccessToken(StandinState::bearer(request.header("Authorization"))))
            return failure(401, QStringLiteral("Unauthorized"));
        const QString email = request.json().value("gumroadEmail").toString();
        // Any non-empty address earns 100 credits on each call: from 2450, two syncs lead to 2550
        // and then 2650. Without an address the call still succeeds and reports 0 added.
        const int added = email.isEmpty() ? 0 : 100;
        // The same balance is reported by the profile and reduced by the cloud routes when credits
        // are spent.
        state.account.credits += added;
        return ScriptedResponse::json(200, StandinState::envelope(QJsonObject{
                                               {"addedCredits", added}, {"credits", double(state.account.credits)}}));
    });
}
