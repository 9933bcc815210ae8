#include <QNetworkAccessManager>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/fake_http_server.h"
#include "support/raw_socket_server.h"
#include "services/net/http_call.h"

using namespace std::chrono_literals;

namespace {
// Runs a task to completion on this thread's event loop.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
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
        const HttpReply reply = await(httpPostJson(&manager, request, R"({"a":1})", 5s));
        QCOMPARE(reply.status, 201);
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.json().object().value("ok").toBool(), true);
        QCOMPARE(server.count("/echo"), 1);
        const RecordedRequest seen = server.requests("/echo").first();
        QCOMPARE(seen.header("x-test"), QByteArray("1"));
        QCOMPARE(seen.json().value("a").toInt(), 1);
    }

    void stalledServerHitsTheDeadline_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("never answers") << int(RawSocketServer::Behaviour::Stall);
        QTest::newRow("head then silence")
            << int(RawSocketServer::Behaviour::SendThenStall);
    }
    void stalledServerHitsTheDeadline()
    {
        QFETCH(int, behaviour);
        RawSocketServer server(RawSocketServer::Behaviour(behaviour),
                               "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = await(httpGet(&manager, QNetworkRequest(server.origin()), 300ms));
        QVERIFY(reply.timedOut);
        QVERIFY(!reply.answered());
        QVERIFY(clock.elapsed() < 5000);
    }

    void delayedAnswerWithinDeadline()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        auto response = ScriptedResponse::text(200, "late");
        response.delayMs = 100;
        server.reply("GET", "/slow", response);
        QNetworkAccessManager manager;
        const HttpReply reply = await(
            httpGet(&manager, QNetworkRequest(server.origin().resolved(QUrl("/slow"))), 5s));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("late"));
    }

    void closedConnectionIsAnError()
    {
        RawSocketServer server(RawSocketServer::Behaviour::CloseAtOnce);
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        const HttpReply reply = await(httpGet(&manager, QNetworkRequest(server.origin()), 5s));
        QVERIFY(!reply.timedOut);
        QVERIFY(!reply.answered());
        QVERIFY(reply.error != QNetworkReply::NoError);
    }

    void unmatchedRouteIs404()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        QNetworkAccessManager manager;
        const HttpReply reply = await(
            httpGet(&manager, QNetworkRequest(server.origin().resolved(QUrl("/none"))), 5s));
        QCOMPARE(reply.status, 404);
    }
};

QTEST_GUILESS_MAIN(TestHttpCall)
#include "tst_http_call.moc"
