/*
 * Runs AuthService through whole session lifetimes: start-up, renewal, profile loading and
 * sign-out. Tests typically build a SessionFixture, seed tokens with storeSession, change how the
 * server or the keychain answers, and then drive the coroutines to their end with AwaitTask::run.
 * Results are checked from several sides: the service's status and tokens, the keychain items, the
 * requests the server counted and the captured log lines. The recurring rule is that a refused or
 * unusable renewal ends the session, while a service that can't be reached, stalls or answers with
 * a server error leaves it alone. Seeding has to come before init or restoreSession, since those
 * load the stored tokens.
 */
#include <QSignalSpy>
#include <QtTest>

#include "support/raw_socket_server.h"
#include "services/session/secure_token_store.h"
#include "fixtures/session_fixture.h"

using namespace std::chrono_literals;

namespace {
// Makes three renewals overlap. A QCoro task starts running when it is called, so all three are
// under way before the first co_await; awaiting each call directly would run them one after
// another and prove nothing about sharing. The results keep the order of the calls.
QCoro::Task<QList<bool>> renewThreeTimes(AuthService &auth)
{
    auto first = auth.refreshTokens();
    auto second = auth.refreshTokens();
    auto third = auth.refreshTokens();
    QList<bool> results;
    results << co_await first;
    results << co_await second;
    results << co_await third;
    co_return results;
}

// Starts the second init while the first may still be suspended, the case in which a token load
// guarded only by a "finished" flag would run twice.
QCoro::Task<void> initTwice(AuthService &auth)
{
    auto first = auth.init();
    auto second = auth.init();
    co_await first;
    co_await second;
}

// A keychain on the secure-storage channel that carries out each deletion only after a
// delay, as a busy keyring daemon does; reads and writes are answered at once.
struct SlowDeletingKeychain
{
    // Held through shared pointers because the channel handler and suspended deletions keep their
    // own copies. They can therefore still touch the items and the counter after this object has
    // gone out of scope.
    std::shared_ptr<QHash<QString, QString>> items = std::make_shared<QHash<QString, QString>>();
    std::shared_ptr<int> pendingDeletions = std::make_shared<int>(0);

    explicit SlowDeletingKeychain(std::chrono::milliseconds delay)
    {
        auto shared = items;
        auto pending = pendingDeletions;
        // The lambda is not a coroutine itself; it only passes copies on to answer(). Captures of
        // a coroutine lambda live in the closure and not in the coroutine frame, so they could be
        // gone by the time a delayed deletion resumes.
        MethodChannel::setHandler(PlatformChannels::secureStorage,
                                  [shared, pending, delay](QString method, QVariantMap arguments) {
                                      return answer(shared, pending, delay, std::move(method), std::move(arguments));
                                  });
    }

    // Parameters are taken by value so that they are copied into the coroutine frame and stay
    // valid across the co_await. References would dangle once the handler call has returned.
    static QCoro::Task<ChannelReply> answer(std::shared_ptr<QHash<QString, QString>> items,
                                            std::shared_ptr<int> pending, std::chrono::milliseconds delay,
                                            QString method, QVariantMap arguments)
    {
        const QString key = arguments.value(QStringLiteral("key")).toString();
        if (method == PlatformChannels::read) {
            // A missing key is answered as a success with an invalid QVariant, which keeps "no
            // such token" distinct from a keychain that fails.
            const auto it = items->constFind(key);
            co_return ChannelReply::success(it == items->constEnd() ? QVariant() : QVariant(*it));
        }
        if (method == PlatformChannels::write) {
            items->insert(key, arguments.value(QStringLiteral("value")).toString());
            co_return ChannelReply::success();
        }
        // Whatever is neither a read nor a write is handled as a deletion. The counter goes up
        // before the coroutine suspends and down after the item is gone, so a value of 0 means
        // that no accepted deletion is still outstanding. A write arriving during the delay is not
        // protected: the later remove() would take the new value as well.
        ++*pending;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
        items->remove(key);
        --*pending;
        co_return ChannelReply::success();
    }
};

// An address where nothing listens.
QUrl deadBase()
{
    // Starting a real listener yields a port that was just free, which is more dependable than a
    // fixed number. The origin has to be read while the probe is running; the returned QUrl is a
    // copy and outlives it.
    RawSocketServer probe(RawSocketServer::Behaviour::CloseAtOnce);
    probe.start();
    QUrl url = probe.origin();
    url.setPath(QStringLiteral("/ai-api/api/v1"));
    return url; // the port is closed again once probe is gone
}
} // namespace

// Qt Test calls each private slot as a test of its own, and a slot with the _data suffix supplies
// the rows for its namesake. The test slots create their own SessionFixture, so tokens, request
// counts and scripted replies don't carry over from one test or row to the next.
class TestAuthService : public QObject
{
    Q_OBJECT
private slots:
    // The status is unknown until the stored tokens have been looked for. Finding none is a
    // settled answer, so it is announced once and needs no request to the service.
    void firstStartWithoutTokensMakesNoRequest()
    {
        SessionFixture f;
        QCOMPARE(f.auth->status(), AuthStatus::unknown);
        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        AwaitTask::run(f.auth->restoreSession());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.server.requests().size(), 0);
    }

    void restartWithStoredRefreshTokenStaysSignedIn()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        QList<AuthStatus> seen;
        // Records the status at the moment of each notification. Checking only the final status
        // would miss a brief signed-out state in between, which a user interface could show as a
        // flash of the login page.
        connect(f.auth.get(), &AuthService::changed, this, [&] { seen << f.auth->status(); });
        AwaitTask::run(f.auth->restoreSession());
        // std::all_of is true for an empty list, so the next check would pass without a single
        // notification if this one were missing.
        QVERIFY(!seen.isEmpty());
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](AuthStatus s) { return s == AuthStatus::authenticated; }));
        QCOMPARE(f.vendor->refreshCount(), 1);
        QVERIFY(f.auth->currentUser().has_value());
        QCOMPARE(f.auth->currentUser()->email, FakeVendorAuth::demoAccount().email);
        // The rotated tokens were stored, so the next start renews with them.
        const QString rotated = f.keychain.items().value(AuthService::refreshTokenKey);
        QVERIFY(rotated != stored.refreshToken);
        QCOMPARE(f.auth->refreshToken(), rotated);

        // The counter on the vendor goes on across runs: one renewal from the first start plus one
        // from the second makes 2. No login request means that the second start got by on the
        // rotated refresh token alone.
        AuthService &next = f.newRun();
        AwaitTask::run(next.restoreSession());
        QCOMPARE(next.status(), AuthStatus::authenticated);
        QCOMPARE(f.vendor->refreshCount(), 2);
        QCOMPARE(f.server.count(f.path("/auth/login")), 0);
    }

    void unreachableVendorKeepsTheStoredSession()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        // A second service on a dead address, next to the fixture's own. It still finds the tokens
        // seeded through the fixture, because both go through the same secure-storage channel.
        AuthService auth(deadBase());
        QList<AuthStatus> seen;
        connect(&auth, &AuthService::changed, this, [&] { seen << auth.status(); });
        LogCapture log;
        AwaitTask::run(auth.restoreSession());
        // Comparing the whole list demands exactly one notification, and that one already
        // authenticated. A failed connection says nothing about whether the tokens are valid, so
        // memory and keychain must both keep the old pair.
        QCOMPARE(seen, QList<AuthStatus>{AuthStatus::authenticated});
        QVERIFY(log.contains(QStringLiteral("[AuthService] refresh network failure: ")));
        QCOMPARE(auth.accessToken(), stored.accessToken);
        QCOMPARE(auth.refreshToken(), stored.refreshToken);
        QCOMPARE(f.keychain.items().value(AuthService::refreshTokenKey), stored.refreshToken);
    }

    void refusedRenewalSignsOutAndDeletesBothKeys()
    {
        SessionFixture f;
        f.storeSession();
        // Revoked after seeding, so the service loads a token that looks usable and learns of the
        // refusal only from the vendor's answer. Unlike a network failure this is final, so the
        // tokens leave memory and keychain.
        f.vendor->revokeRefreshTokens();
        AwaitTask::run(f.auth->restoreSession());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QVERIFY(f.auth->accessToken().isEmpty());
        QVERIFY(f.auth->refreshToken().isEmpty());
        QVERIFY(!f.keychain.items().contains(AuthService::accessTokenKey));
        QVERIFY(!f.keychain.items().contains(AuthService::refreshTokenKey));
    }

    void concurrentRenewalsShareOneRequest()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // The delay holds the first renewal open while the other two calls arrive. As refresh
        // tokens rotate, separate requests would send a token that the first one had already used
        // up.
        f.vendor->setRefreshDelayMs(50);
        const QList<bool> results = AwaitTask::run(renewThreeTimes(*f.auth));
        QCOMPARE(results, (QList<bool>{true, true, true}));
        // One request serves three callers. The count also shows that init by itself doesn't
        // renew, since it ran before and would have made this 2.
        QCOMPARE(f.vendor->refreshCount(), 1);
        // Once it is over, the next call renews again.
        QVERIFY(AwaitTask::run(f.auth->refreshTokens()));
        QCOMPARE(f.vendor->refreshCount(), 2);
    }

    void tokenLoadRunsOnce()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(initTwice(*f.auth));
        AwaitTask::run(f.auth->init());
        // Three init calls came before this, two overlapping and one afterwards. If each loaded
        // both keys there would be 6 reads; 2 shows that the later calls used the result of the
        // first load.
        QCOMPARE(f.keychain.state().reads, 2); // access and refresh token, once
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
    }

    void renewalAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("line");
        // An empty line in the last column means that no log text is checked for that row. For the
        // "refused" rows the status code decides alone; what the body holds doesn't matter.
        QTest::newRow("refused 401") << 401 << QByteArray(R"({"message":"no"})") << true << QString();
        QTest::newRow("refused 403") << 403 << QByteArray("{}") << true << QString();
        QTest::newRow("no refresh token") << 200 << QByteArray(R"({"data":{"accessToken":"a-new"}})") << true
                                          << QStringLiteral("[AuthService] refresh response missing tokens");
        QTest::newRow("empty access token") << 200 << QByteArray(R"({"data":{"accessToken":"","refreshToken":"r"}})")
                                            << true << QStringLiteral("[AuthService] refresh response missing tokens");
        QTest::newRow("not json") << 200 << QByteArray("<html>") << true
                                  << QStringLiteral("[AuthService] refresh parse failure: ");
        QTest::newRow("token of the wrong kind")
            << 200 << QByteArray(R"({"data":{"accessToken":7,"refreshToken":"r"}})") << true
            << QStringLiteral("[AuthService] refresh parse failure: ");
        // Both tokens are well formed here, but credits is text inside the user object. The answer
        // is rejected as a whole, so these tokens are not adopted even though they could be read.
        QTest::newRow("unreadable user")
            << 200 << QByteArray(R"({"data":{"accessToken":"a","refreshToken":"r","user":{"credits":"x"}}})") << true
            << QStringLiteral("[AuthService] refresh parse failure: ");
        // The one row that keeps the session: a 500 is a fault on the service's side and no
        // verdict on the refresh token, so a later attempt can still succeed.
        QTest::newRow("server error") << 500 << QByteArray("oops") << false
                                      << QStringLiteral("[AuthService] refresh failed: HTTP 500");
    }
    void renewalAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedOut);
        QFETCH(QString, line);
        SessionFixture f;
        const auto stored = f.storeSession();
        // Scripting this one path replaces the vendor's normal renewal answer. The reply must be
        // in place before refreshTokens is called; init sends no renewal, so it may run in
        // between.
        f.server.reply("POST", f.path("/auth/refresh"), ScriptedResponse::text(status, body, "application/json"));
        LogCapture log;
        AwaitTask::run(f.auth->init());
        // The result is false in every row, also where the session survives. Callers therefore
        // can't take false to mean signed out and have to look at the status.
        QCOMPARE(AwaitTask::run(f.auth->refreshTokens()), false);
        if (!line.isEmpty())
            QVERIFY2(log.contains(line), qPrintable(log.joined()));
        // Signed out means that the keychain is empty, with neither key left behind. In the other
        // case the refresh token must be the very one that was seeded, ready for another try.
        if (signedOut) {
            QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
            QVERIFY(f.keychain.items().isEmpty());
        } else {
            QCOMPARE(f.auth->status(), AuthStatus::authenticated);
            QCOMPARE(f.auth->refreshToken(), stored.refreshToken);
        }
    }

    void stalledRenewalKeepsTheSession()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        f.server.reply("POST", f.path("/auth/refresh"), ScriptedResponse::stall());
        // The options are read, changed and set back as a whole so that the other time-outs keep
        // their values. The short renewal limit has to be set before restoreSession, or the test
        // would wait out the normal one.
        auto timeouts = f.auth->options();
        timeouts.refresh = 200ms;
        f.auth->setOptions(timeouts);
        LogCapture log;
        AwaitTask::run(f.auth->restoreSession());
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        QCOMPARE(f.auth->refreshToken(), stored.refreshToken);
        QVERIFY(log.contains(QStringLiteral("[AuthService] refresh network failure: ")));
    }

    void renewalWithoutRefreshTokenSignsOut()
    {
        SessionFixture f;
        // An adopted legacy token brings no refresh token. The session counts as authenticated
        // until a renewal is needed, and that then fails without a request, as the vendor's count
        // of 0 shows.
        AwaitTask::run(f.auth->adoptLegacyAccessToken(QStringLiteral("legacy")));
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        QCOMPARE(AwaitTask::run(f.auth->refreshTokens()), false);
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QCOMPARE(f.vendor->refreshCount(), 0);
    }

    void signOutDuringRenewalIsNotUndone()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // The answer is a valid token pair that arrives 150 ms late, after logout has had time to
        // end the session. If the service stored it without checking, the user would be signed in
        // again.
        f.server.on("POST", f.path("/auth/refresh"), [&](const RecordedRequest &) {
            auto answer = ScriptedResponse::json(
                200, QJsonObject{{"data", QJsonObject{{"accessToken", "late-a"}, {"refreshToken", "late-r"}}}});
            answer.delayMs = 150;
            return answer;
        });
        // The renewal is started but not awaited, so that logout runs in the middle of it.
        // Awaiting it afterwards is essential: only then has the late answer been dealt with, and
        // the checks below would otherwise pass too early.
        auto renewal = f.auth->refreshTokens();
        AwaitTask::run(f.auth->logout());
        QCOMPARE(AwaitTask::run(std::move(renewal)), false);
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QVERIFY(f.auth->accessToken().isEmpty());
        QVERIFY(!f.keychain.items().contains(AuthService::accessTokenKey));
    }

    void profileCacheAndRefresh()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->restoreSession());
        QVERIFY(f.auth->currentUser());
        // restoreSession has already sent requests. Clearing them lets the counts below cover just
        // the profile calls.
        f.server.clearRequests();

        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        // With a profile already in memory, getCurrentUser answers from it: no request and no
        // notification. Passing true, as further down, forces a load.
        QVERIFY(AwaitTask::run(f.auth->getCurrentUser()).has_value());
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(changed.size(), 0);

        QVERIFY(AwaitTask::run(f.auth->refreshProfile()).has_value());
        QCOMPARE(f.server.count(f.path("/users/me")), 1);
        QCOMPARE(changed.size(), 1); // a loaded profile notifies every time

        const CloudUserProfile before = *f.auth->currentUser();
        // A failed forced load returns nullopt to its caller but leaves the cached profile and the
        // session untouched. The copy taken before is what proves that the cache wasn't cleared or
        // half overwritten.
        f.server.replyJson("GET", f.path("/users/me"), 500, {{"message", "down"}});
        QCOMPARE(AwaitTask::run(f.auth->getCurrentUser(true)), std::nullopt);
        QCOMPARE(*f.auth->currentUser(), before);
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
    }

    void profileRenewsOnceAfter401()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // Only the access token stops working, so the profile request gets a 401, one renewal
        // follows and the request is repeated. That makes 2 profile requests and 1 renewal; a
        // higher count would mean that the retry isn't limited to one.
        f.vendor->expireAccessTokens();
        const auto profile = AwaitTask::run(f.auth->getCurrentUser(true));
        QVERIFY(profile.has_value());
        QCOMPARE(f.vendor->refreshCount(), 1);
        QCOMPARE(f.server.count(f.path("/users/me")), 2);
    }

    void profile401WithRefusedRenewalSignsOut()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // Both kinds of token are made useless, so the renewal that follows the 401 is refused
        // too. That ends the session, and the profile goes with it.
        f.vendor->expireAccessTokens();
        f.vendor->revokeRefreshTokens();
        QCOMPARE(AwaitTask::run(f.auth->getCurrentUser(true)), std::nullopt);
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QCOMPARE(f.auth->currentUser(), std::nullopt);
    }

    void profileParseFailureIsLogged()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // credits is text where a number is expected. The request itself succeeds with 200, so
        // this reaches the parser and not the HTTP error path.
        f.server.replyJson("GET", f.path("/users/me"), 200, {{"data", QJsonObject{{"credits", "many"}}}});
        LogCapture log;
        QCOMPARE(AwaitTask::run(f.auth->getCurrentUser(true)), std::nullopt);
        QVERIFY(log.contains(QStringLiteral("[AuthService] profile parse failure: ")));
    }

    void signOutTellsTheServiceThenEndsLocally()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        AwaitTask::run(f.auth->restoreSession());
        // Must be read after restoreSession, which rotates the pair. The logout request has to
        // carry the token now in use, because that is the one the service needs to invalidate.
        const QString current = f.auth->refreshToken();
        AwaitTask::run(f.auth->signOut());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        const auto logouts = f.server.requests(f.path("/auth/logout"));
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logouts.first().json().value("refreshToken").toString(), current);
        QVERIFY(!f.vendor->isValidRefreshToken(current));
        QVERIFY(f.keychain.items().isEmpty());
        Q_UNUSED(stored);
    }

    void signOutWithStalledServiceStillEndsLocally()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        // The logout request gets no answer, so signOut has to give up on it, log the failure and
        // still clear the session. Signing out must not depend on the service being reachable.
        f.server.reply("POST", f.path("/auth/logout"), ScriptedResponse::stall());
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        AwaitTask::run(f.auth->signOut());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QVERIFY(log.contains(QStringLiteral("[AuthService] server logout failed (signing out locally): ")));
    }

    void legacyTokenIsAdoptedOnlyWithoutSession()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        // A stored session wins over a legacy token, even though init wasn't called first:
        // adoption has to look at the stored tokens before it decides.
        AwaitTask::run(f.auth->adoptLegacyAccessToken(QStringLiteral("legacy")));
        QCOMPARE(f.auth->accessToken(), stored.accessToken);

        SessionFixture empty;
        // An empty legacy token is no token and leads to the signed-out state. That doesn't block
        // a later adoption: the next call succeeds and also writes the token to the keychain, so
        // it survives a restart.
        AwaitTask::run(empty.auth->adoptLegacyAccessToken(QString()));
        QCOMPARE(empty.auth->status(), AuthStatus::unauthenticated);
        AwaitTask::run(empty.auth->adoptLegacyAccessToken(QStringLiteral("legacy")));
        QCOMPARE(empty.auth->status(), AuthStatus::authenticated);
        QCOMPARE(empty.keychain.items().value(AuthService::accessTokenKey), QStringLiteral("legacy"));
    }

    void validAccessTokenRenewsWhenMissing()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        // Leaves just the refresh token, so a usable access token can only come from a renewal.
        // The second call returns the same token with the count still at 1, which shows that a
        // token at hand isn't renewed again.
        f.keychain.items().remove(AuthService::accessTokenKey);
        const QString token = AwaitTask::run(f.auth->getValidAccessToken());
        QVERIFY(!token.isEmpty());
        QVERIFY(token != stored.accessToken);
        QCOMPARE(f.vendor->refreshCount(), 1);
        QCOMPARE(AwaitTask::run(f.auth->getValidAccessToken()), token);
        QCOMPARE(f.vendor->refreshCount(), 1);
    }

    void secretsNeverReachTheConsole()
    {
        SessionFixture f;
        const auto stored = f.storeSession();
        LogCapture log;
        // The text after the closing brace makes this invalid JSON, so the renewal ends in the
        // parse failure path while the body holds a token. A log line that quoted the body would
        // give it away.
        f.server.reply("POST", f.path("/auth/refresh"),
                       ScriptedResponse::text(200, "{\"data\":{\"accessToken\":\"leak-a\"}} trailing"));
        AwaitTask::run(f.auth->restoreSession());
        f.server.replyJson("GET", f.path("/users/me"), 200,
                           {{"data", QJsonObject{{"credits", "leak-c"}, {"email", "x"}}}});
        SessionFixture other;
        other.storeSession();
        AwaitTask::run(other.auth->init());
        AwaitTask::run(other.auth->getCurrentUser(true));
        AwaitTask::run(other.auth->signOut());
        for (const QString &secret : {stored.accessToken, stored.refreshToken, QStringLiteral("leak-a"),
                                      QStringLiteral("leak-c"), other.auth->refreshToken()}) {
            // Any string contains the empty string, so a token that has already been cleared would
            // fail the check without having leaked.
            if (!secret.isEmpty())
                QVERIFY2(!log.joined().contains(secret), qPrintable(secret));
        }
    }

    void insecureVendorAddressGetsNoToken()
    {
        SessionFixture f;
        f.storeSession();
        // A renewal over plain http to this host must end like a network failure, not like a
        // refusal; otherwise a wrong address in the settings would cost the user the session.
        AuthService auth(QUrl(QStringLiteral("http://vendor.invalid/ai-api/api/v1")));
        LogCapture log;
        AwaitTask::run(auth.restoreSession());
        // Nothing was sent; the stored session stays as with an unreachable service.
        QCOMPARE(auth.status(), AuthStatus::authenticated);
        QVERIFY(log.contains(QStringLiteral("[AuthService] refresh network failure: ")));
    }

    void signOutWithStalledKeychainEndsAtOnce()
    {
        SessionFixture f;
        f.storeSession();
        AwaitTask::run(f.auth->init());
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        // The keychain stops answering: each deletion would wait out its whole time-out.
        f.keychain.setMode(FakeKeychain::Mode::silent);
        // Guards the meaning of the test: with a short keychain time-out, sign-out could finish by
        // waiting and still look immediate.
        QVERIFY(f.auth->tokenStore()->keychainTimeout() >= 5s);
        QSignalSpy changed(f.auth.get(), &AuthService::changed);
        // Kept as a task and not awaited, so the state can be observed while the keychain is
        // silent. The QTRY macro runs the event loop meanwhile, which lets the coroutine go on.
        auto signingOut = f.auth->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(f.auth->status(), AuthStatus::unauthenticated, 5000);
        QVERIFY(f.auth->accessToken().isEmpty());
        QVERIFY(f.auth->refreshToken().isEmpty());
        QVERIFY(!f.auth->currentUser());
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.keychain.state().deletes >= 1); // asked, not yet answered
        // Ready although a deletion was requested and never answered: the task doesn't wait for
        // the keychain. The single notification above shows that the clearing is announced as one
        // step.
        QVERIFY(signingOut.isReady());
        AwaitTask::run(std::move(signingOut));
    }

    void keychainDeletionsFinishBehindTheSignOut()
    {
        SessionFixture f;
        const SlowDeletingKeychain keychain(300ms);
        const auto tokens = f.vendor->issueTokens(FakeVendorAuth::demoAccount().email);
        // The tokens go straight into this keychain's items, as it is the one now answering the
        // channel. It is built after the fixture and before init, so the load finds them here.
        keychain.items->insert(AuthService::accessTokenKey, tokens.accessToken);
        keychain.items->insert(AuthService::refreshTokenKey, tokens.refreshToken);
        AwaitTask::run(f.auth->init());
        AwaitTask::run(f.auth->logout());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        // Polled because logout may return before the 300 ms deletions are done. The tokens must
        // still disappear in the end, or the next start would bring the session back.
        QTRY_VERIFY(keychain.items->isEmpty());
    }

    void signInRightAfterSignOutKeepsTheNewTokens()
    {
        SessionFixture f;
        const SlowDeletingKeychain keychain(300ms);
        const auto tokens = f.vendor->issueTokens(FakeVendorAuth::demoAccount().email);
        keychain.items->insert(AuthService::accessTokenKey, tokens.accessToken);
        keychain.items->insert(AuthService::refreshTokenKey, tokens.refreshToken);
        AwaitTask::run(f.auth->init());
        AwaitTask::run(f.auth->signOut());
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        // Signed in again while the old keys are still being deleted: the deletions
        // end first, so they never take the new session's tokens.
        const auto account = FakeVendorAuth::demoAccount();
        AwaitTask::run(f.auth->login(account.email, account.password));
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
        // Waits until no deletion is outstanding before looking at the items. Checked earlier, the
        // new tokens could still be present and be removed a moment later.
        QTRY_COMPARE(*keychain.pendingDeletions, 0);
        QCOMPARE(keychain.items->value(AuthService::accessTokenKey), f.auth->accessToken());
        QCOMPARE(keychain.items->value(AuthService::refreshTokenKey), f.auth->refreshToken());
        // Without this, the comparisons above would also hold if the old pair had simply stayed in
        // place.
        QVERIFY(f.auth->refreshToken() != tokens.refreshToken);

        // The next run finds the new session.
        f.newRun();
        AwaitTask::run(f.auth->init());
        QCOMPARE(f.auth->status(), AuthStatus::authenticated);
    }
};

// Supplies a main with a QCoreApplication and no GUI, enough for the event loop that timers and
// network replies need. The .moc include below is required because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
