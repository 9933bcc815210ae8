/*
 * Drives InstanceStatusClient through real socket connections to servers run inside the test and
 * checks what reaches its caller: connection changes, error texts and status objects. FakeSession
 * supplies the base address, token, renewal and expiry as closures, Page records the three
 * handlers' calls, and the server helpers accept, refuse, stall or close connections. A typical
 * test adjusts the session or server first, awaits connectPage(), then compares the recorded lists
 * and counters. Later events arrive through the event loop, so they are polled with QTRY macros,
 * while short fixed waits show that nothing further happens.
 */
#include <QtTest>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "support/await_task.h"
#include "support/fake_status_socket_server.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "support/raw_socket_server.h"

using namespace std::chrono_literals;

namespace {

// The session as the stream sees it: a token, a renewal that can be slow or fail, and an
// expiry; every call is counted.
struct FakeSession
{
    QUrl restBase;
    QString token = QStringLiteral("tok-1");
    bool refreshSucceeds = true;
    int refreshDelayMs = 0;
    // Counted on entry, while refreshesDone is counted after the delay. A test can therefore act
    // while a renewal is in flight (refreshes 1, refreshesDone 0) and later wait for it to finish.
    int refreshes = 0;
    int refreshesDone = 0;
    int expiries = 0;

    // A static coroutine with a pointer parameter: the pointer is copied into the coroutine frame,
    // so a suspended renewal does not depend on the closure that started it. It does depend on the
    // FakeSession, which must live until refreshesDone has been raised.
    static QCoro::Task<bool> refresh(FakeSession *session)
    {
        ++session->refreshes;
        if (session->refreshDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(session->refreshDelayMs));
        ++session->refreshesDone;
        // The first successful renewal yields "tok-2", the second "tok-3", so a token seen by the
        // server tells which renewal it came from. A failed renewal leaves the old token in place.
        if (session->refreshSucceeds)
            session->token = QStringLiteral("tok-%1").arg(session->refreshes + 1);
        co_return session->refreshSucceeds;
    }
    static QCoro::Task<void> expire(FakeSession *session)
    {
        ++session->expiries;
        session->token.clear();
        co_return;
    }

    // The closures capture this and read the fields when called, so a test may change restBase or
    // token after the client was built. In return the FakeSession must stay at one address and
    // outlive the client.
    InstanceStatusClient::Session make()
    {
        InstanceStatusClient::Session session;
        session.restBaseUrl = [this] { return restBase; };
        session.accessToken = [this] { return token; };
        session.refreshTokens = [this] { return refresh(this); };
        session.handleSessionExpired = [this] { return expire(this); };
        return session;
    }
};

// What the page's three handlers received, in order.
struct Page
{
    QList<bool> connection;
    QStringList errors;
    QList<QJsonObject> statuses;
    // Sums all three lists, so a snapshot compared later shows whether any handler ran in between.
    int calls() const { return int(connection.size() + errors.size() + statuses.size()); }
};

// Not a coroutine itself; it passes on the client's task. The handlers keep the raw page pointer,
// so the Page must exist for as long as the event loop can still deliver events of this stream.
QCoro::Task<void> connectPage(InstanceStatusClient &client, const QString &instanceId, Page *page)
{
    return client.connect(
        instanceId, [page](bool connected) { page->connection.push_back(connected); },
        [page](const QString &error) { page->errors.push_back(error); },
        [page](const QJsonObject &status) { page->statuses.push_back(status); });
}

// Decodes percent escapes so that the result compares directly with the raw value. QUrlQuery
// leaves a literal plus sign as a plus and does not turn it into a space.
QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// Console lines written while it lives.
class LogCapture
{
public:
    // Qt's message handler is a plain function pointer, which is why the lines are kept in a
    // static list. That list is shared and cleared here, so two captures must not overlap.
    // Captured lines are not forwarded to the previous handler, which the destructor puts back.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines.push_back(text); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestInstanceStatusClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeStatusSocketServer> server;
    std::unique_ptr<FakeSession> session;
    std::unique_ptr<InstanceStatusClient> client;

private slots:
    // Qt Test runs this before each test function and again before each data row, so counters,
    // tokens and server state never carry over. The session must exist before make() is called,
    // because the closures point into it.
    void init()
    {
        server = std::make_unique<FakeStatusSocketServer>();
        QVERIFY(server->start());
        session = std::make_unique<FakeSession>();
        session->restBase = server->restBase();
        client = std::make_unique<InstanceStatusClient>(session->make());
    }
    // The client goes first because its closures point into the session, and the session goes last
    // for the same reason.
    void cleanup()
    {
        client.reset();
        server.reset();
        session.reset();
    }

    // The scheme maps https to wss and http to ws, and the port is kept. Trailing slashes and then
    // one final "/api/v1" are cut from the path, the query is dropped and "/ws/instance-status" is
    // appended: "/ai-api/api/v1///" becomes "/ai-api/ws/instance-status". An "/api/v1" followed by
    // more path stays, as the last row shows.
    void addressFollowsTheRestBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vendor base") << "https://api.taverin.example/ai-api/api/v1"
                                     << "wss://api.taverin.example/ai-api/ws/instance-status";
        QTest::newRow("trailing slash") << "https://api.taverin.example/ai-api/api/v1/"
                                        << "wss://api.taverin.example/ai-api/ws/instance-status";
        QTest::newRow("several slashes") << "https://api.taverin.example/ai-api/api/v1///"
                                         << "wss://api.taverin.example/ai-api/ws/instance-status";
        QTest::newRow("http with port") << "http://127.0.0.1:8080/ai-api/api/v1"
                                        << "ws://127.0.0.1:8080/ai-api/ws/instance-status";
        QTest::newRow("https with port") << "https://vendor.example:8443/api/v1"
                                         << "wss://vendor.example:8443/ws/instance-status";
        QTest::newRow("no api suffix") << "https://vendor.example/ai-api"
                                       << "wss://vendor.example/ai-api/ws/instance-status";
        QTest::newRow("origin only") << "https://vendor.example"
                                     << "wss://vendor.example/ws/instance-status";
        QTest::newRow("query dropped") << "https://vendor.example/ai-api/api/v1?x=1"
                                       << "wss://vendor.example/ai-api/ws/instance-status";
        QTest::newRow("api/v1 only at the end") << "https://vendor.example/api/v1/extra"
                                                << "wss://vendor.example/api/v1/extra/ws/instance-status";
    }
    // Checks the static conversion first, then the same result through the client. The base is
    // replaced after the client was constructed, so the second comparison fails if the client
    // holds on to the address it started with.
    void addressFollowsTheRestBase()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(InstanceStatusClient::wsUriFor(QUrl(base)).toString(), expected);
        session->restBase = QUrl(base);
        QCOMPARE(client->wsBaseUri().toString(), expected);
    }

    // The rows require a match that ignores case and finds the phrase inside a longer sentence.
    // The word "token" alone is not enough: "token was refreshed" must not trigger a renewal.
    void authErrorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("auth");
        QTest::newRow("jwt expired") << "JWT expired" << true;
        QTest::newRow("inside a sentence") << "Closing: Authentication failed for user" << true;
        QTest::newRow("token expired") << "token EXPIRED" << true;
        QTest::newRow("unauthorized") << "Unhandled http status code: 401 (Unauthorized)." << true;
        QTest::newRow("token required") << "Token required" << true;
        QTest::newRow("invalid token") << "invalid token" << true;
        QTest::newRow("plain error") << "GPU allocation failed" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("similar words") << "token was refreshed" << false;
    }
    void authErrorTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, auth);
        QCOMPARE(InstanceStatusClient::_isAuthError(text), auth);
    }

    // Both values contain characters with a meaning in a query. Were the ampersand sent unescaped,
    // the server would read the token as "a+b/c=d" and the instance as "inst 1/", and the
    // comparisons would fail.
    void opensWithTokenAndInstanceInTheQuery()
    {
        session->token = QStringLiteral("a+b/c=d&e f");
        Page page;
        AwaitTask::run(connectPage(*client, QStringLiteral("inst 1/&x"), &page));
        // Compared without polling: the task of connect() is expected to finish only after the
        // page has been told the outcome of opening.
        QCOMPARE(page.connection, QList<bool>{true});
        QCOMPARE(server->connectionCount(), 1);
        const QUrl seen = server->connectionUrls().first();
        QCOMPARE(seen.path(), QStringLiteral("/ai-api/ws/instance-status"));
        QCOMPARE(queryValue(seen, "token"), session->token);
        QCOMPARE(queryValue(seen, "instanceId"), QStringLiteral("inst 1/&x"));
        QVERIFY(page.errors.isEmpty());
    }

    void messagesByType_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("expectedError"); // "" when none
        QTest::addColumn<bool>("expectStatus");
        QTest::newRow("status update") << R"({"type":"STATUS_UPDATE","status":"DOWNLOADING_MODEL","details":{"x":1}})"
                                       << "" << true;
        QTest::newRow("server error") << R"({"type":"ERROR","message":"GPU allocation failed"})"
                                      << "GPU allocation failed" << false;
        QTest::newRow("error without message") << R"({"type":"ERROR"})"
                                               << "Unknown WebSocket error" << false;
        // Carries a status field but another type, so it shows that the type decides what is
        // forwarded, not the presence of a status.
        QTest::newRow("other type") << R"({"type":"PING","status":"READY"})"
                                    << "" << false;
        QTest::newRow("not json") << "not json at all"
                                  << "" << false;
        QTest::newRow("not an object") << "[1,2,3]"
                                       << "" << false;
    }
    void messagesByType()
    {
        QFETCH(QString, frame);
        QFETCH(QString, expectedError);
        QFETCH(bool, expectStatus);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QVERIFY(server->waitForOpenCount(1));
        server->sendText(frame);
        // A marker after the frame: the socket is still open and the frame was handled first.
        server->sendStatus("MARKER");
        // The emptiness check must come first, since last() on an empty list is invalid and the
        // condition is evaluated repeatedly while waiting.
        QTRY_VERIFY(!page.statuses.isEmpty() && page.statuses.last().value("status").toString() == "MARKER");
        // The marker is itself a status, so a forwarded frame gives two entries and any other
        // frame gives one.
        QCOMPARE(page.statuses.size(), expectStatus ? 2 : 1);
        if (expectStatus) {
            const QJsonObject status = page.statuses.first();
            QCOMPARE(status.value("type").toString(), QStringLiteral("STATUS_UPDATE"));
            QCOMPARE(status.value("details").toObject().value("x").toInt(), 1);
        }
        QCOMPARE(page.errors, expectedError.isEmpty() ? QStringList() : QStringList{expectedError});
        QCOMPARE(page.connection, QList<bool>{true});
        // An ordinary ERROR message goes to the page and leaves both the connection and the token
        // alone.
        QCOMPARE(session->refreshes, 0);
    }

    // Either the code or the reason can call for a renewal. Codes 1008 and 4401 do so with an
    // empty reason, while a normal 1000 does so when its reason reads like an authentication
    // error. Other closes just end the stream.
    void closeCodesAndReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("renews");
        QTest::newRow("1008 without reason") << 1008 << "" << true;
        QTest::newRow("4401") << 4401 << "" << true;
        QTest::newRow("1000 with a matching reason") << 1000 << "Token expired" << true;
        QTest::newRow("1000 ordinary") << 1000 << "instance finished" << false;
        QTest::newRow("1011 server fault") << 1011 << "internal error" << false;
    }
    void closeCodesAndReasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(bool, renews);
        // Closes the first connection alone, so a reconnect finds a server that keeps the socket
        // open. That is why one socket is left open in the renewing rows and none in the others.
        server->closeFirstOnOpen(1, code, reason);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        if (renews) {
            QVERIFY(server->waitForConnections(2));
            // Opened, closed, opened again. The close is reported even though a renewal follows,
            // and the second address must carry the renewed token.
            QTRY_COMPARE(page.connection, (QList<bool>{true, false, true}));
            QCOMPARE(queryValue(server->connectionUrls().at(1), "token"), QStringLiteral("tok-2"));
        } else {
            QTRY_COMPARE(page.connection, (QList<bool>{true, false}));
        }
        // Nothing more happens by itself: no timer reconnects.
        QTest::qWait(50); // deliberate: nothing more comes by itself
        QCOMPARE(session->refreshes, renews ? 1 : 0);
        QCOMPARE(server->connectionCount(), renews ? 2 : 1);
        QCOMPARE(server->openCount(), renews ? 1 : 0);
        QVERIFY(page.errors.isEmpty());
        QCOMPARE(session->expiries, 0);
    }

    // An ERROR message with an authentication text is treated as a reason to renew and is not
    // shown as an error. The page sees true twice with no false between, unlike after a close by
    // the server, and the final open count of one shows that the old socket is gone.
    void errorMessageJwtExpiredRenews()
    {
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QVERIFY(server->waitForOpenCount(1));
        server->sendError(QStringLiteral("JWT expired"));
        QVERIFY(server->waitForConnections(2));
        QTRY_COMPARE(page.connection, (QList<bool>{true, true}));
        QCOMPARE(session->refreshes, 1);
        QVERIFY(page.errors.isEmpty());
        QVERIFY(server->waitForOpenCount(1));
    }

    // The message and the close each ask for a renewal on their own. The 100 ms refresh is still
    // running when the close arrives, so the second request has to be absorbed by the first;
    // otherwise refreshes would reach 2.
    void closeAndErrorTogetherStartOneRenewal()
    {
        session->refreshDelayMs = 100;
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QVERIFY(server->waitForOpenCount(1));
        server->sendError(QStringLiteral("invalid token"));
        server->closeAll(QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(server->waitForConnections(2));
        QTest::qWait(150); // deliberate: past the slow refresh, no second one
        QCOMPARE(session->refreshes, 1);
        QCOMPARE(server->connectionCount(), 2);
    }

    // The refused connection leads to one renewal attempt, and its failure leads to the expiry
    // handler and one error text. The close is reported once, with no second false for the failed
    // renewal.
    void failedRenewalEndsTheSession()
    {
        session->refreshSucceeds = false;
        server->closeEachOnOpen(QWebSocketProtocol::CloseCodePolicyViolated);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QTRY_COMPARE(page.errors, QStringList{"Session expired. Redirecting to login."});
        QCOMPARE(session->refreshes, 1);
        QCOMPARE(session->expiries, 1);
        QCOMPARE(page.connection, (QList<bool>{true, false}));
        QTest::qWait(50); // deliberate: no reconnect after the expiry
        QCOMPARE(server->connectionCount(), 1);
    }

    // A missing token ends in the expiry handler with its own error text. The connection list
    // stays empty, not {false}, because no attempt to connect was made.
    void withoutTokenNoSocketIsOpened()
    {
        session->token.clear();
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QCOMPARE(page.errors, QStringList{"Authentication token required."});
        QCOMPARE(session->expiries, 1);
        QVERIFY(page.connection.isEmpty());
        QTest::qWait(50); // deliberate: no socket opens
        QCOMPARE(server->connectionCount(), 0);
    }

    void disconnectDuringPendingReconnectCallsNothing()
    {
        session->refreshDelayMs = 150;
        server->closeFirstOnOpen(1, QWebSocketProtocol::CloseCodePolicyViolated);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        // Waits until the renewal has begun; its 150 ms delay leaves time to disconnect while it
        // is still pending.
        QTRY_COMPARE(session->refreshes, 1);
        AwaitTask::run(client->disconnect());
        const int callsAtDisconnect = page.calls();
        // Disconnecting does not cancel the refresh coroutine, which runs to its end. The test
        // waits for that moment because it is when a leftover reconnect would start.
        QTRY_COMPARE(session->refreshesDone, 1);
        QTest::qWait(50); // deliberate: the finished refresh reconnects nothing
        QCOMPARE(page.calls(), callsAtDisconnect);
        QCOMPARE(server->connectionCount(), 1);
        QCOMPARE(session->expiries, 0);
    }

    void disconnectWhileOpeningCallsNothing()
    {
        RawSocketServer stalled(RawSocketServer::Behaviour::Stall);
        QVERIFY(stalled.start());
        session->restBase = QUrl(stalled.origin().toString() + "/ai-api/api/v1");
        Page page;
        bool finished = false;
        // The lambda captures nothing and takes its pointers as parameters, since parameters are
        // copied into the coroutine frame while captures would vanish with the temporary closure.
        // The frame writes to locals of this test, so the test must not return normally before
        // finished is set.
        auto task = [](InstanceStatusClient *c, Page *p, bool *done) -> QCoro::Task<void> {
            co_await connectPage(*c, "inst-1", p);
            *done = true;
        }(client.get(), &page, &finished);
        // Makes sure the attempt has reached the server, so the disconnect falls in the middle of
        // the handshake and not before it.
        QTRY_COMPARE(stalled.connections(), 1);
        AwaitTask::run(client->disconnect());
        // A disconnect must also release the caller still awaiting connect(), without reporting
        // true, false or an error to the page.
        QTRY_VERIFY(finished);
        QTest::qWait(50); // deliberate: no call reaches the page
        QCOMPARE(page.calls(), 0);
    }

    void openingTimesOut()
    {
        RawSocketServer stalled(RawSocketServer::Behaviour::Stall);
        QVERIFY(stalled.start());
        session->restBase = QUrl(stalled.origin().toString() + "/ai-api/api/v1");
        // Copies the current options and changes one of them, so the others keep their values.
        // This has to happen before connecting for the short limit to apply to this attempt.
        auto options = client->options();
        options.connectTimeout = 200ms;
        client->setOptions(options);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        // A failed opening reports false although true was never reported. A timeout is not an
        // authentication failure, so the token is not renewed.
        QCOMPARE(page.connection, QList<bool>{false});
        QCOMPARE(page.errors, QStringList{"Connection error: Connection timed out"});
        QCOMPARE(session->refreshes, 0);
    }

    // A 401 answer to the handshake takes the same path as an authentication close: one renewal,
    // then the expiry text when that fails. The results are compared directly after the task, so
    // connect() is expected to cover the renewal as well as the first attempt.
    void refusedHandshakeCountsAsAuthFailure()
    {
        RawSocketServer refusing(RawSocketServer::Behaviour::SendThenClose,
                                 "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(refusing.start());
        session->restBase = QUrl(refusing.origin().toString() + "/ai-api/api/v1");
        session->refreshSucceeds = false;
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QCOMPARE(session->refreshes, 1);
        QCOMPARE(page.connection, QList<bool>{false});
        QCOMPARE(page.errors, QStringList{"Session expired. Redirecting to login."});
    }

    void refusedConnectionIsAConnectionError()
    {
        RawSocketServer closing(RawSocketServer::Behaviour::CloseAtOnce);
        QVERIFY(closing.start());
        session->restBase = QUrl(closing.origin().toString() + "/ai-api/api/v1");
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QCOMPARE(page.connection, QList<bool>{false});
        QCOMPARE(page.errors.size(), 1);
        // Just the prefix is fixed here; the full text is printed if the check fails.
        QVERIFY2(page.errors.first().startsWith("Connection error: "), qPrintable(page.errors.first()));
        QCOMPARE(session->refreshes, 0);
    }

    // The first connection plus two reconnects make three connections, two renewals and three
    // true/false pairs. The third refusal is reported as a connection error and not as an expiry,
    // because each renewal succeeded and the session itself is still valid.
    void keepsRefusingStopsAfterTwoReconnects()
    {
        server->closeEachOnOpen(QWebSocketProtocol::CloseCodePolicyViolated);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QTRY_COMPARE(page.errors.size(), 1);
        QTest::qWait(50); // deliberate: no third reconnect
        QCOMPARE(session->refreshes, 2);
        QCOMPARE(server->connectionCount(), 3);
        QCOMPARE(page.connection, (QList<bool>{true, false, true, false, true, false}));
        QVERIFY(page.errors.first().startsWith("Connection error: "));
        QCOMPARE(session->expiries, 0);
    }

    // Four refusals would exceed the limit of two reconnects if they were counted together. A
    // status received in between resets the count, so connections 0 to 3 are each followed by a
    // renewal and the fifth, index 4, stays open: four statuses, four renewals, one open socket.
    void statusUpdateBetweenRefusalsResetsTheLimit()
    {
        // Each of the first four connections works for a moment, then is refused.
        server->setOnOpen([](QWebSocket *socket, int index) {
            if (index >= 4)
                return;
            socket->sendTextMessage(FakeStatusSocketServer::statusMessage("PROVISIONING", {}));
            // The 20 ms gap lets the status arrive ahead of the close. Passing the socket as
            // context drops the timer if the socket is destroyed first.
            QTimer::singleShot(20, socket, [socket] { socket->close(QWebSocketProtocol::CloseCodePolicyViolated); });
        });
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QVERIFY(server->waitForConnections(5));
        QTRY_COMPARE(page.statuses.size(), 4);
        QTest::qWait(100); // deliberate: no further refresh or error
        QCOMPARE(session->refreshes, 4);
        QVERIFY(page.errors.isEmpty());
        QCOMPARE(server->openCount(), 1);
    }

    // The host lies in a range reserved for documentation. The exact error text matters: it shows
    // that the client itself declined the unencrypted address, where a failed attempt would give a
    // socket error or a timeout.
    void plainWsToARemoteHostIsRefused()
    {
        session->restBase = QUrl("http://192.0.2.10:8080/ai-api/api/v1");
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QCOMPARE(page.connection, QList<bool>{false});
        QCOMPARE(page.errors, QStringList{"Connection error: Refusing an unencrypted status stream to a remote host"});
    }

    void theTokenIsNeverLogged()
    {
        session->token = QStringLiteral("secret-token+/=");
        // The characters "+/=" become "%2B%2F%3D", so the raw and encoded forms differ and both
        // have to be searched for.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(session->token));
        LogCapture capture;
        // The server repeats the token in its close reason in both forms, so logging the reason
        // unchanged would be caught as well as logging the address.
        server->closeFirstOnOpen(1, QWebSocketProtocol::CloseCodeNormal, "bye " + session->token + " " + encoded);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QTRY_COMPARE(page.connection, (QList<bool>{true, false}));
        // Without at least one captured line the loop below would pass without checking anything.
        QVERIFY(!capture.lines().isEmpty());
        for (const QString &line : capture.lines()) {
            QVERIFY2(!line.contains(session->token) && !line.contains(encoded), qPrintable(line));
            // Part of the stream's path, so this also catches a logged address whose token was
            // removed.
            QVERIFY(!line.contains("instance-status"));
        }
    }

    // The replaced page keeps its single true: it is not told that its stream ended, and the later
    // status goes to the second page alone.
    void connectReplacesThePreviousStream()
    {
        Page first;
        Page second;
        AwaitTask::run(connectPage(*client, "inst-1", &first));
        AwaitTask::run(connectPage(*client, "inst-2", &second));
        QVERIFY(server->waitForOpenCount(1));
        server->sendStatus("READY");
        QTRY_COMPARE(second.statuses.size(), 1);
        QCOMPARE(first.connection, QList<bool>{true});
        QVERIFY(first.statuses.isEmpty());
        QCOMPARE(queryValue(server->connectionUrls().at(1), "instanceId"), QStringLiteral("inst-2"));
    }

    void overlappingConnectsLeaveTheLastOne()
    {
        Page first;
        Page second;
        // QCoro tasks start running at once, so the first attempt is already under way when the
        // second begins. It is awaited afterwards because it must still finish, though its page
        // hears nothing.
        auto a = connectPage(*client, "inst-1", &first);
        AwaitTask::run(connectPage(*client, "inst-2", &second));
        AwaitTask::run(std::move(a));
        QVERIFY(server->waitForOpenCount(1));
        server->sendStatus("READY");
        QTRY_COMPARE(second.statuses.size(), 1);
        QCOMPARE(second.connection, QList<bool>{true});
        QCOMPARE(first.calls(), 0);
        // Takes the last address and not a fixed index, since the overtaken attempt may or may not
        // have reached the server.
        QCOMPARE(queryValue(server->connectionUrls().last(), "instanceId"), QStringLiteral("inst-2"));
    }

    // The refresh outlives the client that asked for it. It touches the session alone, which
    // remains until cleanup(), and waiting for refreshesDone keeps it from resuming on a destroyed
    // session.
    void clientGoneDuringRenewal()
    {
        session->refreshDelayMs = 100;
        server->closeFirstOnOpen(1, QWebSocketProtocol::CloseCodePolicyViolated);
        Page page;
        AwaitTask::run(connectPage(*client, "inst-1", &page));
        QTRY_COMPARE(session->refreshes, 1);
        client.reset();
        QTRY_COMPARE(session->refreshesDone, 1);
        QTest::qWait(50); // deliberate: the refresh reconnects nothing for the gone client
        QCOMPARE(server->connectionCount(), 1);
    }
};

// Creates a QCoreApplication, which gives sockets and timers their event loop without needing a
// display. The moc include after it is required because a class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(TestInstanceStatusClient)
#include "tst_instance_status_client.moc"
