/*
 * Runs an ApiClient against the fixture's scripted server and checks both the requests that arrive
 * there and the replies that come back. Most tests start from SignedIn, which loads a stored
 * session and adds routes that check the bearer token with the vendor. Expiring the tokens at the
 * vendor while the client still holds the old one drives a call through 401, refresh and repeat.
 * The final status alone would not show which path was taken, so the tests also count refreshes
 * and recorded requests.
 */
#include <QtTest>

#include "services/net/api_client.h"
#include "fixtures/session_fixture.h"
#include "support/raw_socket_server.h"

using namespace std::chrono_literals;

namespace {
// A QCoro::Task starts running when it is created, so all three calls are under way before the
// first co_await. Awaiting each call where it is made would run them one after another and never
// give concurrent 401s. The client is held by reference and must outlive the task.
QCoro::Task<QList<int>> threeProtectedGets(ApiClient &client)
{
    auto first = client.get(QStringLiteral("/gpu/instances/me"));
    auto second = client.get(QStringLiteral("/generations/me"));
    auto third = client.post(QStringLiteral("/gpu/rent"), {}, QJsonObject{{"offerId", "1"}});
    QList<int> statuses;
    statuses << (co_await first).status;
    statuses << (co_await second).status;
    statuses << (co_await third).status;
    co_return statuses;
}

// Protected routes that accept only the vendor's currently valid access tokens.
void addProtectedRoutes(SessionFixture &f)
{
    for (const QString &route : {QStringLiteral("/gpu/instances/me"), QStringLiteral("/generations/me"),
                                 QStringLiteral("/gpu/rent"), QStringLiteral("/users/me/profile")}) {
        // The wildcard lets one handler serve the GET, POST and PATCH calls of these tests. The
        // lambda keeps a reference to the fixture, because the valid tokens change while a test
        // runs and must be looked up per request.
        f.server.on("*", f.path(route), [&f](const RecordedRequest &request) {
            const QByteArray header = request.header("Authorization");
            // "Bearer " is seven characters long, so mid(7) leaves the bare token: "Bearer abc"
            // gives "abc". The prefix is tested first, so a missing header ends in 401 without
            // asking the vendor.
            if (!header.startsWith("Bearer ") || !f.vendor->isValidAccessToken(QString::fromUtf8(header.mid(7))))
                return ScriptedResponse::json(401, QJsonObject{{"message", "Unauthorized"}});
            return ScriptedResponse::json(200, QJsonObject{{"data", QJsonArray{}}});
        });
    }
}

// A fixture that is already signed in. The base class is built before the client member and
// destroyed after it, so the raw auth pointer given to the client stays valid for the client's
// whole life.
struct SignedIn : SessionFixture
{
    ApiClient client;
    SignedIn() : client(vendor->baseUrl(), auth.get())
    {
        // The session is stored before init runs, so that init has something to load; the other
        // way round the tests would begin signed out.
        storeSession();
        AwaitTask::run(auth->init());
        addProtectedRoutes(*this);
    }
};
} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT
private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("https://api.taverin.example/ai-api/api/v1");
        QTest::newRow("leading slash") << "/gpu/series" << QVariantMap() << base + "/gpu/series";
        QTest::newRow("no leading slash") << "gpu/series" << QVariantMap() << base + "/gpu/series";
        QTest::newRow("query in the path kept") << "/x?a=1" << QVariantMap() << base + "/x?a=1";
        // Parameters given separately win over a query in the path, so a=1 disappears. QVariantMap
        // iterates in key order, which puts modelIds before storageGB, and "a,b c" becomes
        // a%2Cb%20c.
        QTest::newRow("parameters replace the path's query")
            << "/x?a=1" << QVariantMap{{"modelIds", "a,b c"}, {"storageGB", "50"}}
            << base + "/x?modelIds=a%2Cb%20c&storageGB=50";
        // Unencoded, this value would read as two parameters, q=a and b=c.
        QTest::newRow("encoded value") << "/x" << QVariantMap{{"q", "a&b=c"}} << base + "/x?q=a%26b%3Dc";
    }
    void addresses()
    {
        QFETCH(QString, path);
        QFETCH(QVariantMap, query);
        QFETCH(QString, expected);
        TempHome home;
        // Cleared before the service and the client are built, so that an origin set in the
        // developer's environment cannot take part in the addresses compared below.
        home.unsetEnv("VELMORA_VENDOR_ORIGIN");
        AuthService session(QUrl("https://api.taverin.example/ai-api/api/v1"));
        ApiClient client(std::nullopt, &session);
        ApiClient::Headers parameters;
        for (auto it = query.constBegin(); it != query.constEnd(); ++it)
            parameters.insert(it.key(), it.value().toString());
        // The default form of QUrl::toString decodes some escapes, such as %20 to a space;
        // FullyEncoded compares the text as it is sent.
        QCOMPARE(client._uri(path, parameters).toString(QUrl::FullyEncoded), expected);
    }

    void headers()
    {
        SignedIn f;
        const QUrl url = f.client._uri(QStringLiteral("/x"));
        // Finds the first header with this name, ignoring case as HTTP does, and gives an empty
        // value when there is none.
        auto value = [](const ApiClient::HeaderList &list, const QByteArray &name) {
            for (const auto &[key, v] : list)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return QByteArray();
        };
        const auto plain = f.client._headers({}, true, url);
        QCOMPARE(value(plain, "Content-Type"), QByteArray("application/json"));
        QCOMPARE(value(plain, "Authorization"), "Bearer " + f.auth->accessToken().toUtf8());
        const auto overridden = f.client._headers({{"content-type", "text/csv"}}, true, url);
        QCOMPARE(value(overridden, "Content-Type"), QByteArray("text/csv"));
        // The two entries are the caller's content type and Authorization. A third would mean that
        // the lower-case name was added beside the default instead of replacing it.
        QCOMPARE(overridden.size(), 2);
        QVERIFY(value(f.client._headers({}, false, url), "Authorization").isEmpty());
        // Another host never sees the session token, and an own token needs https.
        const QUrl elsewhere(QStringLiteral("http://127.0.0.2:1/x"));
        // Authorization is asked for here, so only the address can be the reason that it is
        // missing.
        QVERIFY(value(f.client._headers({}, true, elsewhere), "Authorization").isEmpty());
        const QUrl plainHttp(QStringLiteral("http://files.example/x"));
        // The header is the caller's own and the session token is not asked for, which leaves the
        // plain http scheme as the reason for dropping it.
        QVERIFY(
            value(f.client._headers({{"Authorization", "Bearer own"}}, false, plainHttp), "Authorization").isEmpty());
    }

    void requestsCarryTheSessionToken()
    {
        SignedIn f;
        const HttpReply reply = AwaitTask::run(f.client.get(QStringLiteral("/gpu/instances/me")));
        QCOMPARE(reply.status, 200);
        const auto seen = f.server.requests(f.path("/gpu/instances/me")).first();
        QCOMPARE(seen.header("Authorization"), "Bearer " + f.auth->accessToken().toUtf8());
        QCOMPARE(seen.method, QByteArray("GET"));

        // The call names no path; that the request is found under /users/me/profile shows that the
        // client supplies it.
        AwaitTask::run(f.client.patch(QJsonObject{{"bio", "hi"}}));
        const auto patch = f.server.requests(f.path("/users/me/profile")).first();
        QCOMPARE(patch.method, QByteArray("PATCH"));
        QCOMPARE(patch.json().value("bio").toString(), QStringLiteral("hi"));
    }

    void signedOutRequestsHaveNoAuthorization()
    {
        // The plain fixture is used without storing a session or calling init, so the client has
        // no token to send.
        SessionFixture f;
        ApiClient client(f.vendor->baseUrl(), f.auth.get());
        f.server.replyJson("GET", f.path("/gpu/series"), 200, {{"data", QJsonObject()}});
        QCOMPARE(AwaitTask::run(client.get(QStringLiteral("gpu/series"))).status, 200);
        QVERIFY(f.server.requests(f.path("/gpu/series")).first().header("Authorization").isEmpty());
    }

    void a401IsRenewedAndRepeatedOnce()
    {
        SignedIn f;
        // Only the vendor forgets the token, while the client still sends it. The first request
        // therefore gets 401, one refresh brings a new token, and the second request gets 200.
        f.vendor->expireAccessTokens();
        const HttpReply reply = AwaitTask::run(f.client.get(QStringLiteral("/gpu/instances/me")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(f.vendor->refreshCount(), 1);
        const auto seen = f.server.requests(f.path("/gpu/instances/me"));
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].header("Authorization") != seen[1].header("Authorization"));
    }

    void aSecond401IsTheResult()
    {
        SignedIn f;
        // This route refuses every token, so the refresh succeeds and the repeat fails all the
        // same. Two requests and one refresh show that the client stops there instead of looping.
        f.server.replyJson("GET", f.path("/always401"), 401, {{"message", "no"}});
        const HttpReply reply = AwaitTask::run(f.client.get(QStringLiteral("/always401")));
        QCOMPARE(reply.status, 401);
        QCOMPARE(f.vendor->refreshCount(), 1);
        QCOMPARE(f.server.count(f.path("/always401")), 2);
    }

    void withoutAuthA401IsNotRenewed()
    {
        SignedIn f;
        f.server.replyJson("GET", f.path("/models/x/download-urls"), 401, {{"message", "no"}});
        // The false argument turns authorization off. A 401 then says nothing about the session,
        // so it must not cost a refresh.
        const HttpReply reply = AwaitTask::run(f.client.get(QStringLiteral("/models/x/download-urls"), false));
        QCOMPARE(reply.status, 401);
        QCOMPARE(f.vendor->refreshCount(), 0);
        QVERIFY(f.server.requests(f.path("/models/x/download-urls")).first().header("Authorization").isEmpty());
    }

    void threeConcurrent401sRenewOnce()
    {
        SignedIn f;
        f.vendor->expireAccessTokens();
        // The delay holds the refresh open long enough for the other 401s to arrive during it.
        // They have to share the running refresh; one each would make the count 3.
        f.vendor->setRefreshDelayMs(100);
        const QList<int> statuses = AwaitTask::run(threeProtectedGets(f.client));
        QCOMPARE(statuses, (QList<int>{200, 200, 200}));
        QCOMPARE(f.vendor->refreshCount(), 1);
    }

    void refusedRenewalEndsTheSession()
    {
        SignedIn f;
        f.vendor->expireAccessTokens();
        f.vendor->revokeRefreshTokens();
        // The capture has to exist before the call, since the line is logged while the call runs.
        LogCapture log;
        const HttpReply reply = AwaitTask::run(f.client.get(QStringLiteral("/gpu/instances/me")));
        QCOMPARE(reply.status, 401);
        QCOMPARE(f.auth->status(), AuthStatus::unauthenticated);
        QVERIFY(f.keychain.items().isEmpty());
        const QString line =
            QStringLiteral("[ApiClient] GET %1 still 401 after refresh; session ended, UI gate will redirect to login.")
                .arg(f.client._uri(QStringLiteral("/gpu/instances/me")).toString());
        QVERIFY2(log.lines().contains(line), qPrintable(log.joined()));
    }

    void connectionFailuresAndTimeoutsPassThrough()
    {
        SignedIn f;
        f.server.reply("GET", f.path("/slow"), ScriptedResponse::stall());
        f.client.setDefaultTimeout(150ms);
        const HttpReply slow = AwaitTask::run(f.client.get(QStringLiteral("/slow")));
        QVERIFY(slow.timedOut);
        QVERIFY(!slow.answered());
        // A timeout is not repeated the way a 401 is: the server saw one request.
        QCOMPARE(f.server.count(f.path("/slow")), 1);

        ApiClient dead(QUrl(QStringLiteral("http://127.0.0.1:1/ai-api/api/v1")), f.auth.get());
        const HttpReply refused = AwaitTask::run(dead.del(QStringLiteral("/gpu/instances/1")));
        QVERIFY(!refused.answered());
        QCOMPARE(refused.error, QNetworkReply::ConnectionRefusedError);
    }

    // An answer longer than a JSON answer can sensibly be is not read: the call fails with
    // a clear error, whether its length is announced or not.
    void longAnswersFailClearly()
    {
        SignedIn f;
        // Spaces after "{}" are still valid JSON, so nothing but the size can make this answer
        // fail.
        const QByteArray big(5 * 1024 * 1024, ' ');
        f.server.reply("GET", f.path("/big"), ScriptedResponse::text(200, "{}" + big, "application/json"));
        f.server.replyJson("GET", f.path("/small"), 200, QJsonObject{{"data", QJsonArray{}}});
        f.client.setDefaultTimeout(5s);
        const HttpReply announced = AwaitTask::run(f.client.get(QStringLiteral("/big")));
        QVERIFY(!announced.answered());
        QVERIFY(!announced.timedOut);
        QVERIFY(announced.body.isEmpty());
        QVERIFY2(announced.errorString.contains("larger than"), qPrintable(announced.errorString));
        // The refused answer must leave the client usable for the next call.
        QVERIFY(AwaitTask::run(f.client.get(QStringLiteral("/small"))).isSuccess());

        // No length is announced and the connection stays open after the body, so the client can
        // only stop by counting what has arrived.
        RawSocketServer endless(RawSocketServer::Behaviour::SendThenStall,
                                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + big);
        QVERIFY(endless.start());
        ApiClient raw(QUrl(endless.origin().toString() + "/ai-api/api/v1"), f.auth.get());
        raw.setDefaultTimeout(3s);
        QElapsedTimer clock;
        clock.start();
        const HttpReply streamed = AwaitTask::run(raw.get(QStringLiteral("/big"), false));
        QVERIFY(!streamed.answered());
        QVERIFY(!streamed.timedOut);
        QVERIFY2(streamed.errorString.contains("larger than"), qPrintable(streamed.errorString));
        // Less than the 3 s deadline, so the size limit ended the call and not the timer.
        QVERIFY(clock.elapsed() < 2000);
    }

    void postWithoutBodySendsNone()
    {
        SignedIn f;
        f.server.replyJson("POST", f.path("/generations/1/unpublish"), 200, {});
        AwaitTask::run(f.client.post(QStringLiteral("/generations/1/unpublish")));
        QVERIFY(f.server.requests(f.path("/generations/1/unpublish")).first().body.isEmpty());
    }
};

// The tests need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
