/*
 * Exercises the HTTP primitives httpSend and httpSendLarge and the helpers httpGet and
 * httpPostJson against local servers. FakeHttpServer answers scripted routes and records what it
 * receives, while RawSocketServer stalls or drops connections, which a proper HTTP server would
 * not do. Many tables run the same case through both primitives, named "normal" and "large". Every
 * test makes its own network manager, so a connection is reused only within one test.
 */
#include <QHttpServerResponder>
#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/raw_socket_server.h"
#include "services/net/http_call.h"
#include "services/net/large_http_call.h"

using namespace std::chrono_literals;

namespace {
// One GET through httpSend ("normal") or httpSendLarge ("large"), with the body copied out.
HttpReply getBy(const QString &call, QNetworkAccessManager &manager, const QNetworkRequest &request,
                std::chrono::milliseconds deadline)
{
    // The large reply keeps its body either in its own buffer or in reply.body, and body() gives
    // whichever is in use. The bytes are copied explicitly because the large reply, and its hold
    // on the buffer, ends when this function returns.
    if (call == QLatin1String("large")) {
        const LargeHttpReply large = AwaitTask::run(httpSendLarge(&manager, request, "GET", {}, deadline));
        HttpReply reply = large.reply;
        const QByteArray kept = large.body();
        reply.body = QByteArray(kept.constData(), kept.size());
        return reply;
    }
    return AwaitTask::run(httpSend(&manager, request, "GET", {}, deadline));
}
} // namespace

class TestHttpCall : public QObject
{
    Q_OBJECT
private slots:
    void answerIsReadWhole()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        server.replyJson("POST", "/echo", 201, QJsonObject{{"ok", true}});
        QNetworkAccessManager manager;
        QNetworkRequest request(server.origin().resolved(QUrl("/echo")));
        request.setRawHeader("X-Test", "1");
        const HttpReply reply = AwaitTask::run(httpPostJson(&manager, request, R"({"a":1})", 5s));
        QCOMPARE(reply.status, 201);
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.json().object().value("ok").toBool(), true);
        // QCOMPARE leaves the test on a mismatch, so first() below is not reached with an empty
        // list.
        QCOMPARE(server.count("/echo"), 1);
        const RecordedRequest seen = server.requests("/echo").first();
        // Sent as X-Test and looked up as x-test: header names ignore case.
        QCOMPARE(seen.header("x-test"), QByteArray("1"));
        QCOMPARE(seen.json().value("a").toInt(), 1);
    }

    void stalledServerHitsTheDeadline_data()
    {
        // The enum travels as an int, which QtTest can store without declaring a metatype for it;
        // the test casts it back.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("call");
        for (const QString &call : {QStringLiteral("normal"), QStringLiteral("large")}) {
            // The suffix keeps row names distinct, so a failure tells which primitive it came
            // from.
            const QByteArray suffix = call == QLatin1String("large") ? ", large" : "";
            QTest::newRow("never answers" + suffix) << int(RawSocketServer::Behaviour::Stall) << call;
            QTest::newRow("head then silence" + suffix) << int(RawSocketServer::Behaviour::SendThenStall) << call;
        }
    }
    void stalledServerHitsTheDeadline()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, call);
        // The head promises 100 bytes and only the 3 of "abc" follow. The call must count as
        // unanswered although a 200 status line has arrived.
        RawSocketServer server(RawSocketServer::Behaviour(behaviour),
                               "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = getBy(call, manager, QNetworkRequest(server.origin()), 300ms);
        QVERIFY(reply.timedOut);
        QVERIFY(!reply.answered());
        // Far above the 300 ms deadline to allow for a slow machine, yet low enough to notice a
        // call that ignored it.
        QVERIFY(clock.elapsed() < 5000);
    }

    void delayedAnswerWithinDeadline()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        auto response = ScriptedResponse::text(200, "late");
        // 100 ms is well inside the 5 s deadline, so a late answer must come through untouched.
        response.delayMs = 100;
        server.reply("GET", "/slow", response);
        QNetworkAccessManager manager;
        const HttpReply reply = AwaitTask::run(
            httpGet(&manager, QNetworkRequest(server.origin().resolved(QUrl("/slow"))), 5s));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("late"));
    }

    void closedConnectionIsAnError()
    {
        RawSocketServer server(RawSocketServer::Behaviour::CloseAtOnce);
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        const HttpReply reply = AwaitTask::run(httpGet(&manager, QNetworkRequest(server.origin()), 5s));
        // A dropped connection and a missed deadline both leave the call unanswered; timedOut is
        // what tells them apart.
        QVERIFY(!reply.timedOut);
        QVERIFY(!reply.answered());
        QVERIFY(reply.error != QNetworkReply::NoError);
    }

    // A connection that closes after the request went out and before any answer byte:
    // a request that changes nothing may be sent again; every other one arrives once and
    // the call fails with a connection error. Also on a connection an earlier answer
    // left open, and through both primitives.
    void droppedConnectionSendsAChangeOnce_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("afterAnAnswer");
        QTest::addColumn<bool>("mayRepeat");
        // Two primitives, fresh or reused connection, and five requests make 20 rows.
        for (const QString &call : {QStringLiteral("normal"), QStringLiteral("large")}) {
            for (const bool after : {false, true}) {
                const QByteArray suffix = QByteArray(call == QLatin1String("large") ? ", large" : "")
                                          + (after ? ", reused connection" : "");
                QTest::newRow("GET" + suffix) << QByteArray("GET") << QByteArray() << call << after << true;
                QTest::newRow("POST" + suffix)
                    << QByteArray("POST") << QByteArray(R"({"offerId":"o1"})") << call << after << false;
                // A POST without a body is still a change, so the method decides about repeating
                // and not the presence of a body.
                QTest::newRow("POST, no body" + suffix) << QByteArray("POST") << QByteArray() << call << after << false;
                QTest::newRow("PATCH" + suffix)
                    << QByteArray("PATCH") << QByteArray(R"({"bio":""})") << call << after << false;
                QTest::newRow("DELETE" + suffix) << QByteArray("DELETE") << QByteArray() << call << after << false;
            }
        }
    }
    void droppedConnectionSendsAChangeOnce()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        QFETCH(QString, call);
        QFETCH(bool, afterAnAnswer);
        QFETCH(bool, mayRepeat);
        // The canned answer serves only the requests allowed by answeredRequests; after that the
        // server reads a request and closes without a byte.
        RawSocketServer server(RawSocketServer::Behaviour::CloseAfterRequest,
                               "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        const QUrl url = server.origin().resolved(QUrl("/gpu/rent"));
        // One answered GET with keep-alive leaves an open connection in the manager. The request
        // under test could be sent on it just as the server closes it, which is the case where a
        // silent resend is most likely.
        if (afterAnAnswer) {
            server.answeredRequests = 1;
            const HttpReply first = AwaitTask::run(httpGet(&manager, QNetworkRequest(url), 5s));
            QCOMPARE(first.status, 200);
        }
        // Taken after the optional first GET, so that the difference below counts only the request
        // under test.
        const int before = server.requests();
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        HttpReply reply;
        if (call == QLatin1String("large"))
            reply = AwaitTask::run(httpSendLarge(&manager, request, verb, body, 5s)).reply;
        else
            reply = AwaitTask::run(httpSend(&manager, request, verb, body, 5s));
        QVERIFY(!reply.timedOut);
        QVERIFY(!reply.answered());
        QVERIFY2(isConnectionError(reply.error), qPrintable(reply.errorString));
        const int arrived = server.requests() - before;
        // How often a GET is repeated is left to Qt, so only a lower bound is checked.
        if (mayRepeat) {
            QVERIFY(arrived >= 1);
        } else {
            QCOMPARE(arrived, 1);
            // The last request line is the one under test and not the earlier GET. The space after
            // the verb makes the whole method name match.
            QVERIFY(server.requestLines().constLast().startsWith(verb + ' '));
        }
    }

    // A change still gets its answer, its body whole, on a connection of its own.
    void changeIsAnsweredOnAConnectionOfItsOwn()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        server.replyJson("GET", "/a", 200, QJsonObject{{"ok", true}});
        server.replyJson("PATCH", "/a", 200, QJsonObject{{"patched", true}});
        QNetworkAccessManager manager;
        const QUrl url = server.origin().resolved(QUrl("/a"));
        // This GET comes first so that the manager may hold an open connection by the time the
        // PATCH is sent.
        QCOMPARE(AwaitTask::run(httpGet(&manager, QNetworkRequest(url), 5s)).status, 200);
        const HttpReply reply = AwaitTask::run(httpSend(&manager, QNetworkRequest(url), "PATCH", R"({"bio":"x"})", 5s));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().object().value("patched").toBool(), true);
        // Both requests were recorded under /a, the GET first, so the PATCH is the last one.
        QCOMPARE(server.requests("/a").constLast().json().value("bio").toString(), QStringLiteral("x"));
    }

    // A path without a scripted route still gets a proper answer, so a mistyped route in a test
    // shows up as 404 instead of a timeout.
    void unmatchedRouteIs404()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        const HttpReply reply = AwaitTask::run(
            httpGet(&manager, QNetworkRequest(server.origin().resolved(QUrl("/none"))), 5s));
        QCOMPARE(reply.status, 404);
    }

    // Token-carrying requests follow a redirect only to their own origin; others follow it.
    void redirectsOfTokenRequests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("toOtherOrigin");
        QTest::addColumn<bool>("followed");
        for (const QString &call : {QStringLiteral("normal"), QStringLiteral("large")}) {
            const QByteArray suffix = call == QLatin1String("large") ? ", large" : "";
            QTest::newRow("token, same origin" + suffix) << call << true << false << true;
            QTest::newRow("token, other origin" + suffix) << call << true << true << false;
            QTest::newRow("no token, other origin" + suffix) << call << false << true << true;
        }
    }
    void redirectsOfTokenRequests()
    {
        QFETCH(QString, call);
        QFETCH(bool, withToken);
        QFETCH(bool, toOtherOrigin);
        QFETCH(bool, followed);
        FakeHttpServer first;
        FakeHttpServer other;
        QVERIFY(first.start());
        QVERIFY(other.start());
        // The server that the redirect points to: a second one, with another origin, or the first
        // one again.
        FakeHttpServer &target = toOtherOrigin ? other : first;
        const QUrl there = target.origin().resolved(QUrl("/there"));
        auto moved = ScriptedResponse::text(302, "");
        moved.headers.append({"Location", there.toEncoded()});
        first.reply("GET", "/here", moved);
        target.reply("GET", "/there", ScriptedResponse::text(200, "arrived"));

        QNetworkAccessManager manager;
        QNetworkRequest request(first.origin().resolved(QUrl("/here")));
        if (withToken)
            request.setRawHeader("Authorization", "Bearer secret");
        const HttpReply reply = getBy(call, manager, request, 5s);
        // Counting at the target shows whether the request went there at all, which the reply
        // alone could not prove.
        QCOMPARE(target.count("/there"), followed ? 1 : 0);
        if (followed) {
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.body, QByteArray("arrived"));
        } else {
            // What an unfollowed redirect reports is left open; it only must not carry the
            // target's text.
            QVERIFY(reply.body != QByteArray("arrived"));
        }
    }

    // An answer above a megabyte is kept whole in the large call's buffer and a smaller one
    // is copied into reply.body, however it is sent: of known length (it stays in Qt's
    // download buffer), without a length (taken piece by piece as it arrives and joined
    // off the loop, never read whole on the loop), or by a server that compresses what the
    // client accepts compressed (the large call accepts it plain, so nothing is inflated
    // on the loop).
    void largeCallKeepsBigAnswersInTheirBuffer_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("buffered");
        QTest::newRow("small, copied") << 1000 << "announced" << false;
        QTest::newRow("big, buffered") << 3 * 1024 * 1024 << "announced" << true;
        QTest::newRow("small without a length, copied") << 1000 << "unannounced" << false;
        // The extra 7 bytes keep the size off any round block boundary, so a short last piece has
        // to be joined correctly too.
        QTest::newRow("big without a length, buffered") << 5 * 1024 * 1024 + 7 << "unannounced" << true;
        QTest::newRow("big from a compressing server, buffered") << 3 * 1024 * 1024 << "compressing" << true;
    }
    void largeCallKeepsBigAnswersInTheirBuffer()
    {
        QFETCH(int, size);
        QFETCH(QString, sent);
        QFETCH(bool, buffered);
        FakeHttpServer server;
        QVERIFY(server.start());
        QByteArray payload(size, Qt::Uninitialized);
        // The pattern repeats every 26 bytes, which does not divide the usual block sizes. A piece
        // misplaced by 65536 bytes would be 16 letters off and fail the comparison.
        for (int i = 0; i < size; ++i)
            payload[i] = char('a' + i % 26);
        if (sent == QLatin1String("announced")) {
            server.reply("GET", "/media", ScriptedResponse::text(200, payload, "application/octet-stream"));
        } else {
            const bool compressing = sent == QLatin1String("compressing");
            // The handler runs later, from the event loop, so it holds copies of the payload and
            // the flag. The shared pointer keeps the responder usable until the answer is written.
            server.onRaw(
                "GET", "/media",
                [payload, compressing](const RecordedRequest &request, std::shared_ptr<DeferredResponder> held) {
                    QHttpServerResponder &out = held->responder();
                    out.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                    out.writeHeader("Content-Type", "application/octet-stream");
                    // Compresses only for a client that offers deflate, as a real server would. A
                    // request that asks for plain data takes the next branch and gets the payload
                    // with its true length.
                    if (compressing && request.header("accept-encoding").contains("deflate")) {
                        // qCompress's zlib stream after its four bytes of length: HTTP's deflate.
                        const QByteArray deflated = qCompress(payload).mid(4);
                        out.writeHeader("Content-Encoding", "deflate");
                        // The length is that of the compressed bytes actually sent, not of the
                        // payload.
                        out.writeHeader("Content-Length", QByteArray::number(deflated.size()));
                        out.writeBody(deflated);
                        return;
                    }
                    if (compressing) {
                        out.writeHeader("Content-Length", QByteArray::number(payload.size()));
                        out.writeBody(payload);
                        return;
                    }
                    // No length: the answer ends when the connection closes.
                    out.writeHeader("Connection", "close");
                    out.writeBody(payload);
                    // Closing is the only sign that the body is complete; without it the client
                    // would wait until its deadline. disconnectFromHost first sends what is still
                    // queued, so the tail is not lost.
                    if (QTcpSocket *socket = held->socket())
                        socket->disconnectFromHost();
                });
        }
        QNetworkAccessManager manager;
        const LargeHttpReply large = AwaitTask::run(
            httpSendLarge(&manager, QNetworkRequest(server.origin().resolved(QUrl("/media"))), "GET", {}, 5s));
        QCOMPARE(large.reply.status, 200);
        // The body sits in exactly one place: a big answer has a buffer and an empty reply.body, a
        // small one the reverse. The last check shows that body() gives the same bytes either way.
        QCOMPARE(bool(large.buffer), buffered);
        QCOMPARE(large.reply.body.isEmpty(), buffered);
        QCOMPARE(large.body(), payload);
    }
};

// Defines main with a QCoreApplication, whose event loop serves the local servers and the network
// calls alike.
QTEST_GUILESS_MAIN(TestHttpCall)
#include "tst_http_call.moc"
