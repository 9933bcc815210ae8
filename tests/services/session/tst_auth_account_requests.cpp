/*
 * Drives the account calls of AuthService (sign-in, registration, password reset and credit sync)
 * and checks what the caller gets, what the session holds and what was sent. Most tests take a
 * SessionFixture, script or use its fake vendor, wait for one call at a time with AwaitTask::run,
 * then read the recorded requests. Tests of broken connections or refused addresses build an
 * AuthService on a base URL of their own instead. Failures are compared by their text through
 * failureOf().
 */
#include <QSignalSpy>
#include <QtTest>

#include "support/await_task.h"
#include "support/raw_socket_server.h"
#include "services/session/auth_exception.h"
#include "fixtures/session_fixture.h"

using namespace std::chrono_literals;

namespace {
// The message of the AuthException the task fails with; empty when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The task's value is dropped, and an exception of another type passes through to the test. An
    // AuthException with an empty message would look like success, so the tests compare with the
    // expected text.
    try {
        AwaitTask::run(std::move(task));
    } catch (const AuthException &error) {
        return error.message();
    }
    return QString();
}
} // namespace

class TestAuthAccountRequests : public QObject
{
    Q_OBJECT
private slots:
    void signInStartsTheSession()
    {
        SessionFixture f;
        // The spy must exist before the call, since it counts only signals sent after it was
        // connected.
        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        const auto demo = FakeVendorAuth::demoAccount();
        // The address is padded with spaces and a tab; the request checked below must hold it
        // without them.
        const CloudUserProfile profile = AwaitTask::run(
            f.auth->login(QStringLiteral("  ") + demo.email + QStringLiteral("\t"), demo.password));
        QCOMPARE(profile.email, demo.email);
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        QCOMPARE(f.auth->currentUser(), std::optional<CloudUserProfile>(profile));
        // One signal for the whole sign-in: listeners are not told once for the tokens and again
        // for the profile.
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.vendor->isValidAccessToken(f.auth->accessToken()));
        // The refresh token in the keychain must be the one in memory, or a later restore would
        // start from another token.
        QCOMPARE(f.keychain.items().value(AuthService::refreshTokenKey), f.auth->refreshToken());

        const RecordedRequest sent = f.server.requests(f.path("/auth/login")).first();
        QCOMPARE(sent.json().value("email").toString(), demo.email);
        QCOMPARE(sent.header("X-Device-Label"), QByteArray("macOS app"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    }

    void passwordIsSentAsTyped()
    {
        SessionFixture f;
        // The spaces at both ends belong to this password. Trimming it the way the address is
        // trimmed would send a different one.
        f.vendor->addAccount(
            {QString(), QStringLiteral("spacey"), QStringLiteral("s@example.com"), QStringLiteral(" Pass word1 "), 0});
        AwaitTask::run(f.auth->login(QStringLiteral("s@example.com"), QStringLiteral(" Pass word1 ")));
        QCOMPARE(f.server.requests(f.path("/auth/login")).first().json().value("password").toString(),
                 QStringLiteral(" Pass word1 "));
    }

    void registrationTrimsNamesAndSignsIn()
    {
        SessionFixture f;
        // All three arguments have outer spaces, but only the name and the address lose them; the
        // password is sent with its leading space.
        const auto profile = AwaitTask::run(f.auth->registerUser(
            QStringLiteral(" pixelartist7 "), QStringLiteral(" new@example.com "), QStringLiteral(" Secret123")));
        QCOMPARE(profile.username, QStringLiteral("pixelartist7"));
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        const QJsonObject body = f.server.requests(f.path("/auth/register")).first().json();
        QCOMPARE(body.value("username").toString(), QStringLiteral("pixelartist7"));
        QCOMPARE(body.value("email").toString(), QStringLiteral("new@example.com"));
        QCOMPARE(body.value("password").toString(), QStringLiteral(" Secret123"));
        QCOMPARE(f.server.requests(f.path("/auth/register")).first().header("X-Device-Label"), QByteArray("macOS app"));
    }

    void failedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("message, empty errors")
            << 401 << QByteArray(R"({"message":"Invalid email or password","errors":[]})")
            << "Invalid email or password";
        // The texts in `errors` follow the message after a colon, joined by spaces: "e1" and "e2"
        // give "message: e1 e2".
        QTest::newRow("message and errors")
            << 400 << QByteArray(R"({"message":"message","errors":["e1","e2"]})") << "message: e1 e2";
        // Entries that are not text are written as compact JSON, so the number 3 and the object
        // both show up in the message.
        QTest::newRow("errors of other kinds")
            << 422 << QByteArray(R"({"message":"Bad","errors":[3,{"f":"x"}]})") << R"(Bad: 3 {"f":"x"})";
        QTest::newRow("html") << 500 << QByteArray("<html>down</html>") << "Request failed (HTTP 500). Try again.";
        // Without a usable message the errors are left out too, and the fallback text names the
        // HTTP status.
        QTest::newRow("empty message") << 409 << QByteArray(R"({"message":"","errors":["x"]})")
                                       << "Request failed (HTTP 409). Try again.";
        QTest::newRow("json list") << 400 << QByteArray("[1]") << "Request failed (HTTP 400). Try again.";
        // A success status alone is no sign-in: an answer without a token, without a user or
        // without JSON ends in one common text that names no status.
        QTest::newRow("200 without refresh token")
            << 200 << QByteArray(R"({"data":{"user":{"_id":"1"},"accessToken":"a"}})")
            << "Unexpected server response. Try again.";
        QTest::newRow("201 with empty access token")
            << 201 << QByteArray(R"({"data":{"user":{},"accessToken":"","refreshToken":"r"}})")
            << "Unexpected server response. Try again.";
        QTest::newRow("200 without user") << 200 << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r"}})")
                                          << "Unexpected server response. Try again.";
        QTest::newRow("200 unreadable user")
            << 200 << QByteArray(R"({"data":{"user":{"credits":"9"},"accessToken":"a","refreshToken":"r"}})")
            << "Unexpected server response. Try again.";
        QTest::newRow("200 not json") << 200 << QByteArray("ok") << "Unexpected server response. Try again.";
    }
    void failedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        SessionFixture f;
        // Scripts the answer of the login route before the call, so that the row's status and body
        // come back in place of the fake vendor's own.
        f.server.reply("POST", f.path("/auth/login"), ScriptedResponse::text(status, body, "application/json"));
        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        QCOMPARE(failureOf(f.auth->login(QStringLiteral("a@b.co"), QStringLiteral("x"))), message);
        // The answer has to be judged whole before anything is kept. Several rows hold a token;
        // storing it before the check would leave half a session in the keychain or in memory.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(f.auth->status(), AuthStatus::unknown);
        QVERIFY(f.keychain.items().isEmpty());
        QVERIFY(f.auth->accessToken().isEmpty());
    }

    void registrationAnswer201LikeSignIn()
    {
        SessionFixture f;
        // The user's id comes as the number 42 and must end up as the text "42". The rest of the
        // profile is missing, which does not stop the sign-in.
        f.server.replyJson(
            "POST", f.path("/auth/register"), 201,
            {{"data", QJsonObject{{"user", QJsonObject{{"_id", 42}}}, {"accessToken", "a"}, {"refreshToken", "r"}}}});
        const auto profile = AwaitTask::run(f.auth->registerUser("abc", "a@b.co", "Abcdefg1"));
        QCOMPARE(profile.id, QStringLiteral("42"));
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
    }

    void stalledVendorTimesOut()
    {
        SessionFixture f;
        // Works on a copy of the options, so only the account limit changes, and setOptions() must
        // hand it back before it counts. The short limit keeps the test from waiting long on a
        // server that never answers.
        auto timeouts = f.auth->options();
        timeouts.account = 150ms;
        f.auth->setOptions(timeouts);
        f.server.reply("POST", f.path("/auth/login"), ScriptedResponse::stall());
        QCOMPARE(failureOf(f.auth->login("a@b.co", "x")), QStringLiteral("Request timed out. Check your connection."));
        // A password reset request that stalls has to give the same text as a stalled sign-in.
        f.server.reply("POST", f.path("/auth/forgot-password"), ScriptedResponse::stall());
        QCOMPARE(failureOf(f.auth->requestPasswordReset("a@b.co")),
                 QStringLiteral("Request timed out. Check your connection."));
    }

    void transportFailures_data()
    {
        // The enum travels as an int, so it needs no meta type of its own; the test casts it back.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("closed at once") << int(RawSocketServer::Behaviour::CloseAtOnce) << "http"
                                        << "Could not reach the server. Check your connection.";
        // The client starts a TLS handshake and gets plain text back. Only the start of the
        // message is compared, which leaves the detail after "Network error: " free.
        QTest::newRow("tls to a plain server") << int(RawSocketServer::Behaviour::SendThenClose) << "https"
                                               << "Network error: ";
    }
    void transportFailures()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, scheme);
        QFETCH(QString, prefix);
        // Declared before `auth` and so destroyed after it: the service never outlives the home
        // and the keychain set up for it.
        TempHome home;
        FakeKeychain keychain;
        RawSocketServer peer(RawSocketServer::Behaviour(behaviour), "NOT HTTP AT ALL\r\n\r\n");
        QVERIFY(peer.start());
        QUrl base = peer.origin();
        base.setPath(QStringLiteral("/ai-api/api/v1"));
        // Only path and scheme are replaced; the host and the port the peer listens on stay as
        // they are.
        base.setScheme(scheme);
        AuthService auth(base);
        const QString message = failureOf(auth.login("a@b.co", "x"));
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
    }

    void unreachableVendor()
    {
        TempHome home;
        FakeKeychain keychain;
        // Counts on nothing listening on port 1 of the loopback address, so the connection is
        // refused at once.
        AuthService auth(QUrl(QStringLiteral("http://127.0.0.1:1/ai-api/api/v1")));
        QCOMPARE(failureOf(auth.resetPassword("a@b.co", "123456", "Abcdefg1")),
                 QStringLiteral("Could not reach the server. Check your connection."));
    }

    void insecureVendorAddressIsRefusedBeforeSending()
    {
        TempHome home;
        FakeKeychain keychain;
        AuthService auth(QUrl(QStringLiteral("http://vendor.example/ai-api/api/v1")));
        const QString message = failureOf(auth.login("a@b.co", "Secret123"));
        // The word "https" tells this refusal from a failed connection, whose text in
        // unreachableVendor() does not have it.
        QVERIFY(message.contains(QStringLiteral("https")));
    }

    void shortErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The limit is 120 UTF-16 units before the ellipsis: 120 stay as they are, while 121
        // become 120 plus U+2026.
        QTest::newRow("120") << QString(120, 'a') << QString(120, 'a');
        QTest::newRow("121") << QString(121, 'b') << QString(120, 'b') + QChar(0x2026);
        // The emoji takes two units, at positions 120 and 121. A cut after 120 would leave half of
        // the pair, so the whole character goes and 119 units remain before the ellipsis.
        QTest::newRow("pair at the cut") << QString(119, 'c') + QStringLiteral("😀d")
                                         << QString(119, 'c') + QChar(0x2026);
    }
    void shortErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AuthService::_shortError(text), expected);
    }

    void exceptionText()
    {
        // Both forms carry the class name in front, unlike message(), which failureOf() returns
        // for comparison with the user's texts.
        const AuthException error(QStringLiteral("Nope."));
        QCOMPARE(error.toString(), QStringLiteral("AuthException: Nope."));
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("AuthException: Nope."));
    }

    void passwordResetFlow()
    {
        SessionFixture f;
        const auto demo = FakeVendorAuth::demoAccount();
        const QString sent = AwaitTask::run(f.auth->requestPasswordReset(QStringLiteral(" ") + demo.email));
        QCOMPARE(sent, QStringLiteral("We sent a 6-digit code to %1.").arg(demo.email));
        QCOMPARE(f.server.requests(f.path("/auth/forgot-password")).first().json(),
                 (QJsonObject{{"email", demo.email}}));
        // A wrong code fails with the vendor's message and must not use up the real one, which is
        // accepted in the next call.
        QCOMPARE(failureOf(f.auth->resetPassword(demo.email, QStringLiteral("000000"), QStringLiteral("Newpass12"))),
                 QStringLiteral("Invalid or expired verification code"));
        // The code loses its outer spaces, while the new password keeps its leading one.
        const QString done = AwaitTask::run(
            f.auth->resetPassword(demo.email, QStringLiteral(" 123456 "), QStringLiteral(" Newpass12")));
        QCOMPARE(done, QStringLiteral("Your password was changed. Sign in with it."));
        // Takes the last request, as the first one to this route was the attempt with the wrong
        // code.
        const QJsonObject body = f.server.requests(f.path("/auth/reset-password")).last().json();
        QCOMPARE(body.value("code").toString(), QStringLiteral("123456"));
        QCOMPARE(body.value("newPassword").toString(), QStringLiteral(" Newpass12"));
        QCOMPARE(f.auth->status(), AuthStatus::unknown); // the session is untouched
        // Signing in with the leading space proves that the vendor stored the password exactly as
        // it was typed.
        QVERIFY(!AwaitTask::run(f.auth->login(demo.email, QStringLiteral(" Newpass12"))).id.isEmpty());
    }

    void resetAnswersWithoutMessage_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // For these two routes a 200 is enough. Where the body gives no text message, whether it
        // is empty, not JSON or holds the number 5, a fixed text stands in; sign-in treats an
        // unreadable 200 as a failure.
        QTest::newRow("code, {}") << "/auth/forgot-password" << QByteArray("{}")
                                  << "Verification code sent to your email.";
        QTest::newRow("code, not json") << "/auth/forgot-password" << QByteArray("sent")
                                        << "Verification code sent to your email.";
        QTest::newRow("reset, {}") << "/auth/reset-password" << QByteArray("{}") << "Password reset successfully.";
        QTest::newRow("reset, message not text")
            << "/auth/reset-password" << QByteArray(R"({"message":5})") << "Password reset successfully.";
    }
    void resetAnswersWithoutMessage()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        SessionFixture f;
        f.server.reply("POST", f.path(route), ScriptedResponse::text(200, body, "application/json"));
        const QString text = route.contains("forgot")
                                 ? AwaitTask::run(f.auth->requestPasswordReset("a@b.co"))
                                 : AwaitTask::run(f.auth->resetPassword("a@b.co", "123456", "Abcdefg1"));
        QCOMPARE(text, expected);
    }

    void creditSync()
    {
        SessionFixture f;
        // Gets a signed-in user from a stored session instead of a login; currentUser() must hold
        // a value before its credits are read below.
        f.storeSession();
        AwaitTask::run(f.auth->restoreSession());
        const int before = f.auth->currentUser()->credits;
        const auto answer = AwaitTask::run(f.auth->syncGumroadCredits());
        QVERIFY(answer.has_value());
        QCOMPARE(answer->value("data").toObject().value("addedCredits").toInt(), 100);
        QCOMPARE(f.auth->currentUser()->credits, before + 100); // the profile was reloaded
        const RecordedRequest sent = f.server.requests(f.path("/payments/sync-credits")).first();
        // With no address given, the body is an empty object and has no "gumroadEmail" key.
        QCOMPARE(sent.json(), QJsonObject());
        QCOMPARE(sent.header("Authorization"), "Bearer " + f.auth->accessToken().toUtf8());

        // An empty address counts as none, so the key is left out rather than sent with an empty
        // value.
        AwaitTask::run(f.auth->syncGumroadCredits(QString()));
        QCOMPARE(f.server.requests(f.path("/payments/sync-credits")).last().json(), QJsonObject());
        AwaitTask::run(f.auth->syncGumroadCredits(QStringLiteral("buyer@example.com")));
        QCOMPARE(f.server.requests(f.path("/payments/sync-credits")).last().json(),
                 (QJsonObject{{"gumroadEmail", "buyer@example.com"}}));

        // A refusal by the vendor comes back as nullopt, not as an exception, unlike the sign-in
        // calls.
        f.server.replyJson("POST", f.path("/payments/sync-credits"), 402, {{"message", "no"}});
        QCOMPARE(AwaitTask::run(f.auth->syncGumroadCredits()), std::nullopt);
        f.server.reply("POST", f.path("/payments/sync-credits"), ScriptedResponse::text(200, "[]"));
        // The capture starts only now, so the line found can come only from the call below, whose
        // answer is a list where an object is needed.
        LogCapture log;
        QCOMPARE(AwaitTask::run(f.auth->syncGumroadCredits()), std::nullopt);
        QVERIFY(log.contains(QStringLiteral("[AuthService] syncGumroadCredits error: ")));
    }

    void creditSyncWithoutTokenSendsNothing()
    {
        SessionFixture f;
        // There is no access token in memory, only a refresh token the vendor does not accept. The
        // sync first tries to renew the session, exactly once, and then gives up before it sends
        // its own request.
        f.keychain.items().insert(AuthService::refreshTokenKey, QStringLiteral("refused"));
        QCOMPARE(AwaitTask::run(f.auth->syncGumroadCredits()), std::nullopt);
        QCOMPARE(f.vendor->refreshCount(), 1);
        QCOMPARE(f.server.count(f.path("/payments/sync-credits")), 0);
    }

    void passwordsNeverReachTheConsole()
    {
        SessionFixture f;
        // Has to start before the first call, or lines logged earlier would escape the checks at
        // the end.
        LogCapture log;
        const QString password = QStringLiteral("Sup3rSecretPw");
        // The returned message is ignored, as only the log matters. The calls cover a sign-in with
        // another password, a good one and a registration.
        failureOf(f.auth->login(FakeVendorAuth::demoAccount().email, password));
        AwaitTask::run(f.auth->login(FakeVendorAuth::demoAccount().email, FakeVendorAuth::demoAccount().password));
        failureOf(f.auth->registerUser("abc", "x@y.z", password));
        QVERIFY(!log.joined().contains(password));
        // The tokens are those held at the end. They must not be empty for this to pass, since
        // every string contains the empty one.
        QVERIFY(!log.joined().contains(f.auth->accessToken()));
        QVERIFY(!log.joined().contains(f.auth->refreshToken()));
    }
};

QTEST_GUILESS_MAIN(TestAuthAccountRequests)
#include "tst_auth_account_requests.moc"
