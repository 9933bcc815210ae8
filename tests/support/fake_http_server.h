#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

// One request the fake received.
struct RecordedRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;      // decoded path, without the query
    QUrlQuery query;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
    QJsonObject json() const;                        // the body as a JSON object
};

// What a route answers.
struct ScriptedResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;    // answer after this long
    bool never = false; // keep the connection open and never answer

    static ScriptedResponse json(int status, const QJsonDocument &document);
    static ScriptedResponse json(int status, const QJsonObject &object);
    static ScriptedResponse text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static ScriptedResponse stall()
    {
        ScriptedResponse r;
        r.never = true;
        return r;
    }
};

// A responder kept for a later answer. Writing after the client went away does nothing.
class DeferredResponder
{
public:
    DeferredResponder(QHttpServerResponder &&responder, QTcpSocket *socket)
        : m_responder(std::move(responder)), m_socket(socket)
    {
    }
    bool alive() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    // The responder for streaming writes; check alive() first.
    QHttpServerResponder &responder() { return m_responder; }
    QTcpSocket *socket() const { return m_socket; }
    void write(const ScriptedResponse &response);

private:
    QHttpServerResponder m_responder;
    QPointer<QTcpSocket> m_socket;
};

// A scripted HTTP peer on 127.0.0.1 and a port the OS picks. Routes match the method
// and the exact path, or a path prefix ending in "*". Unmatched requests get 404.
// Every request is logged with its headers and body.
class FakeHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // Answers every request kept open so far (by a stalled response) with `response`;
    // the count of those still connected.
    int answerStalled(const ScriptedResponse &response);
    // The requests kept open so far whose client is still connected.
    int stalledCount() const;
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;
    // A handler that answers by itself, now or later, through the responder.
    using RawHandler = std::function<void(const RecordedRequest &, std::shared_ptr<DeferredResponder>)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Binds to 127.0.0.1; false when no port could be had.
    bool start();
    // Binds to 127.0.0.1 on a given port (the local stand-ins listen where the studio
    // looks); false when the port is taken.
    bool startOnPort(quint16 port);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QUrl origin() const;

    void on(const QByteArray &method, const QString &path, Handler handler);
    void onRaw(const QByteArray &method, const QString &path, RawHandler handler);
    // Shorthands for fixed answers.
    void reply(const QByteArray &method, const QString &path, ScriptedResponse response);
    void replyJson(const QByteArray &method, const QString &path, int status, const QJsonObject &body);
    void clearRoutes();

    // How the answers of a route are lost after its handler ran (what the request changes
    // is changed): the connection cut before any answer byte, the answer sent `lateMs`
    // late, a body no client can read, a JSON body whose "data" and "message" are of the
    // wrong types, a gateway's 502 page or a 401 in place of the answer. Plain (not raw)
    // routes only; the newest loss named for a path wins.
    enum class Loss { dropped, late, unreadable, wrongTypes, gateway, unauthorised };
    void loseAnswers(const QByteArray &method, const QString &path, Loss loss, int lateMs = 0);
    void clearLosses() { m_losses.clear(); }

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QString &path) const;
    int count(const QString &path) const { return requests(path).size(); }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
        RawHandler raw;
    };
    const Route *match(const QByteArray &method, const QString &path) const;
    void respond(std::shared_ptr<DeferredResponder> responder, const ScriptedResponse &response);

    struct LossRule
    {
        QByteArray method;
        QString path;
        Loss loss;
        int lateMs;
    };
    const LossRule *lossFor(const QByteArray &method, const QString &path) const;

    QList<Route> m_routes;
    QList<LossRule> m_losses;
    QList<RecordedRequest> m_requests;
    QList<std::shared_ptr<DeferredResponder>> m_stalled;
    quint16 m_port = 0;
};

// Writes a scripted answer to a responder (also for raw handlers that answer later).
void writeScripted(QHttpServerResponder &responder, const ScriptedResponse &response);
