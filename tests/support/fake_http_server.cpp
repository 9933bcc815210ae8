/*
 * Serves scripted answers on the loopback address and logs what was asked. Each request goes
 * through handleRequest, which records it, finds the newest matching route and runs its handler. A
 * raw handler then writes its own answer; a plain one returns a ScriptedResponse, which a loss
 * rule may spoil before respond() sends it now, sends it later or holds it. Held connections stay
 * in m_stalled until answerStalled or the destructor releases them.
 */
#include "support/fake_http_server.h"

#include <algorithm>
#include <utility>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaMethod>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// The first of several headers with the same name wins. An absent header and an empty one give the
// same result.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

// A body that is not valid JSON, or whose top level is an array, gives an empty object.
QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonDocument &document)
{
    ScriptedResponse r;
    r.status = status;
    r.body = document.toJson(QJsonDocument::Compact);
    return r;
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonObject &object)
{
    return json(status, QJsonDocument(object));
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// The body goes last because writing it ends the headers. The length is that of the body actually
// sent, and the extra headers are added to the two standard ones, not put in their place.
void writeScripted(QHttpServerResponder &responder, const ScriptedResponse &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    for (const auto &h : response.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeBody(response.body);
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

void DeferredResponder::write(const ScriptedResponse &response)
{
    if (alive())
        writeScripted(m_responder, response);
}

// Stalled requests will get no answer any more, so their connections are cut at once and the
// clients stop waiting.
FakeHttpServer::~FakeHttpServer()
{
    for (const auto &held : std::as_const(m_stalled)) {
        if (held->socket())
            held->socket()->abort();
    }
}

bool FakeHttpServer::start()
{
    return startOnPort(0);
}

bool FakeHttpServer::startOnPort(quint16 port)
{
    // Port 0 lets the system choose. listen() returns the port really bound, or 0 on failure, so
    // m_port is what origin() needs in both cases.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl FakeHttpServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Added at the front, since match() takes the first hit. The handler left empty tells
    // handleRequest which kind of route this is.
    m_routes.prepend(Route{method, path, std::move(handler), {}});
}

void FakeHttpServer::onRaw(const QByteArray &method, const QString &path, RawHandler handler)
{
    m_routes.prepend(Route{method, path, {}, std::move(handler)});
}

void FakeHttpServer::reply(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    on(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::replyJson(const QByteArray &method, const QString &path, int status, const QJsonObject &body)
{
    reply(method, path, ScriptedResponse::json(status, body));
}

void FakeHttpServer::clearRoutes()
{
    m_routes.clear();
}

QList<RecordedRequest> FakeHttpServer::requests(const QString &path) const
{
    QList<RecordedRequest> result;
    for (const auto &r : m_requests) {
        if (r.path == path)
            result.push_back(r);
    }
    return result;
}

// The result points into m_routes, so it must not be kept once routes are added or cleared.
const FakeHttpServer::Route *FakeHttpServer::match(const QByteArray &method, const QString &path) const
{
    // Newest route first, so a test can override a default answer.
    for (const auto &route : m_routes) {
        if (route.method != method && route.method != "*")
            continue;
        if (route.path.endsWith(QLatin1Char('*'))) {
            if (path.startsWith(route.path.chopped(1)))
                return &route;
        } else if (route.path == path) {
            return &route;
        }
    }
    return nullptr;
}

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    // Other methods share one name, which a route for method "*" still matches.
    default:
        return "OTHER";
    }
}
} // namespace

bool FakeHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A WebSocket upgrade belongs to whoever takes newWebSocketConnection (a stream fake):
    // it is accepted (true) without an answer, which would break the handshake.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0
        && isSignalConnected(QMetaMethod::fromSignal(&QAbstractHttpServer::newWebSocketConnection)))
        return true;
    // From here on each request is logged, even one that ends in a 404. It is stored before the
    // signal is emitted, so a listener already finds it in requests().
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.url = request.url();
    recorded.path = request.url().path();
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.push_back(recorded);
    emit requestReceived(recorded.path);

    const Route *route = match(recorded.method, recorded.path);
    // Shared, because the answer may be written after this function returned: by a timer, from
    // m_stalled or by a raw handler that kept it.
    auto responder = std::make_shared<DeferredResponder>(makeResponder(request, socket), socket);
    if (!route) {
        responder->write(ScriptedResponse::json(404, QJsonObject{{"message", "Not found"}}));
        return true;
    }
    // Returns before the loss rules are looked up, which is why they do not reach raw routes.
    if (route->raw) {
        route->raw(recorded, responder);
        return true;
    }
    ScriptedResponse answer = route->handler(recorded);
    if (const LossRule *rule = lossFor(recorded.method, recorded.path)) {
        switch (rule->loss) {
        case Loss::dropped:
            if (QTcpSocket *cut = responder->socket())
                cut->abort();
            return true;
        case Loss::late:
            // Replaces the delay the handler chose; its status and body stay. An answer marked
            // `never` is still held.
            answer.delayMs = rule->lateMs;
            break;
        case Loss::unreadable:
            // Only the body changes. Content-Length is worked out from the new one, so the HTTP
            // answer is complete and just its JSON breaks off.
            answer.body = "{\"data\": [cut";
            break;
        case Loss::wrongTypes:
            // This case and the two below replace the whole answer, including any delay or stall
            // the handler asked for.
            answer = ScriptedResponse::json(200, QJsonObject{{"data", 5}, {"message", 5}});
            break;
        case Loss::unauthorised:
            answer = ScriptedResponse::json(401, QJsonObject{{"message", "Unauthorized"}});
            break;
        case Loss::gateway:
            answer = ScriptedResponse::text(502, "<html><body>502 Bad Gateway</body></html>", "text/html");
            break;
        }
    }
    respond(responder, answer);
    return true;
}

void FakeHttpServer::loseAnswers(const QByteArray &method, const QString &path, Loss loss, int lateMs)
{
    // A rule applies to every matching request until clearLosses(); it is not used up by the
    // first.
    m_losses.prepend(LossRule{method, path, loss, lateMs});
}

const FakeHttpServer::LossRule *FakeHttpServer::lossFor(const QByteArray &method, const QString &path) const
{
    for (const auto &rule : m_losses) {
        // Unlike in match(), "*" is no wildcard for the method here.
        if (rule.method != method)
            continue;
        const bool prefix = rule.path.endsWith(QLatin1Char('*'));
        if (prefix ? path.startsWith(rule.path.chopped(1)) : rule.path == path)
            return &rule;
    }
    return nullptr;
}

void FakeHttpServer::respond(std::shared_ptr<DeferredResponder> responder, const ScriptedResponse &response)
{
    if (response.never) {
        // Keep the connection open and silent: the client sees a stalled server.
        m_stalled.push_back(responder);
        return;
    }
    if (response.delayMs <= 0) {
        responder->write(response);
        return;
    }
    // With the server as context, the timer does not fire once the server is gone. The lambda
    // holds its own copy of the answer and keeps the responder alive until then.
    QTimer::singleShot(response.delayMs, this, [responder, response] { responder->write(response); });
}

int FakeHttpServer::answerStalled(const ScriptedResponse &response)
{
    int answered = 0;
    // Takes the whole list, so each held request is answered at most once and those whose client
    // left are dropped too. The answer goes straight to write(), so its delayMs and never have no
    // effect.
    const auto held = std::exchange(m_stalled, {});
    for (const auto &responder : held) {
        if (responder->alive()) {
            responder->write(response);
            ++answered;
        }
    }
    return answered;
}

// Clients that left stay in the list until answerStalled runs, so the size of m_stalled would
// count too many.
int FakeHttpServer::stalledCount() const
{
    return int(std::count_if(m_stalled.cbegin(), m_stalled.cend(),
                             [](const std::shared_ptr<DeferredResponder> &held) { return held->alive(); }));
}

// Nothing is left to do here, since handleRequest returns true on every path.
void FakeHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}
