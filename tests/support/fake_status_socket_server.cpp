/*
 * Plays the server end of a WebSocket status stream, on its own listening socket or on the
 * upgrades of an attached HTTP server. Both sources hand new sockets to adopt(), which numbers
 * them, records their URLs and runs the optional open script. List entries stay after a connection
 * closes, so an index remains valid, while sends, closes and the open count consider connected
 * sockets only.
 */
#include "support/fake_status_socket_server.h"

#include <QAbstractHttpServer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

FakeStatusSocketServer::FakeStatusSocketServer(QObject *parent)
    : QObject(parent), m_server(QStringLiteral("fake-instance-status"), QWebSocketServer::NonSecureMode)
{
    // One signal may stand for several queued connections, so the loop drains the queue until it
    // yields null.
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection())
            adopt(socket);
    });
}

FakeStatusSocketServer::~FakeStatusSocketServer()
{
    // disconnect(this) must precede abort(), which would otherwise run the disconnected handler
    // and emit clientClosed during destruction. The pointer is null for sockets already deleted
    // after closing.
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
            delete socket.data();
        }
    }
}

bool FakeStatusSocketServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void FakeStatusSocketServer::attach(QAbstractHttpServer *http)
{
    m_http = http;
    connect(http, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (m_http && m_http->hasPendingWebSocketConnections()) {
            // Ownership leaves the HTTP server here; release() passes it to adopt(), which makes
            // this object the parent.
            std::unique_ptr<QWebSocket> socket = m_http->nextPendingWebSocketConnection();
            if (socket)
                adopt(socket.release());
        }
    });
}

quint16 FakeStatusSocketServer::port() const
{
    if (!m_http)
        return m_server.serverPort();
    // Asked each time: the HTTP fake may start listening after it was attached.
    const auto ports = m_http->serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

QUrl FakeStatusSocketServer::restBase(const QString &apiPath) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(apiPath));
}

void FakeStatusSocketServer::closeEachOnOpen(int code, const QString &reason)
{
    closeFirstOnOpen(std::numeric_limits<int>::max(), code, reason);
}

// Replaces any script set before. The index counts from the first connection ever adopted, not
// from this call: n = 2 closes indexes 0 and 1, but closes none if three connections had already
// opened.
void FakeStatusSocketServer::closeFirstOnOpen(int n, int code, const QString &reason)
{
    setOnOpen([n, code, reason](QWebSocket *socket, int index) {
        if (index < n)
            closeWith(socket, code, reason);
    });
}

void FakeStatusSocketServer::closeWith(QWebSocket *socket, int code, const QString &reason)
{
    // Qt's CloseCode lists only the standard codes; the code is kept as an int and
    // converted right at the call, never stored in the enumeration type.
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

int FakeStatusSocketServer::openCount() const
{
    int open = 0;
    for (const auto &socket : m_sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

bool FakeStatusSocketServer::waitForConnections(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return connectionCount() >= n; }, timeoutMs);
}

// Needs an exact match, unlike waitForConnections(), because the open count can fall as well as
// rise.
bool FakeStatusSocketServer::waitForOpenCount(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return openCount() == n; }, timeoutMs);
}

QString FakeStatusSocketServer::statusMessage(const QString &status, const QJsonObject &details)
{
    const QJsonObject message{{"type", "STATUS_UPDATE"}, {"status", status}, {"details", details}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void FakeStatusSocketServer::sendStatus(const QString &status, const QJsonObject &details,
                                        const std::optional<QString> &instanceId)
{
    sendText(statusMessage(status, details), instanceId);
}

// Without a message the key is left out altogether, which a client can tell from an empty string.
void FakeStatusSocketServer::sendError(const std::optional<QString> &message, const std::optional<QString> &instanceId)
{
    QJsonObject object{{"type", "ERROR"}};
    if (message)
        object.insert("message", *message);
    sendText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), instanceId);
}

void FakeStatusSocketServer::sendText(const QString &text, const std::optional<QString> &instanceId)
{
    for (QWebSocket *socket : targets(instanceId))
        socket->sendTextMessage(text);
}

void FakeStatusSocketServer::closeAll(int code, const QString &reason)
{
    for (QWebSocket *socket : targets(std::nullopt))
        closeWith(socket, code, reason);
}

QList<QWebSocket *> FakeStatusSocketServer::targets(const std::optional<QString> &instanceId) const
{
    QList<QWebSocket *> result;
    for (const auto &socket : m_sockets) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // A URL without instanceId yields an empty string, so it never matches a non-empty id.
        if (instanceId
            && QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("instanceId"), QUrl::FullyDecoded)
                   != *instanceId)
            continue;
        result.push_back(socket);
    }
    return result;
}

// URL and socket are appended before anything is emitted, so a slot or script run on opening
// already finds this connection counted.
void FakeStatusSocketServer::adopt(QWebSocket *socket)
{
    socket->setParent(this);
    const int index = m_urls.size();
    m_urls.push_back(socket->requestUrl());
    m_sockets.push_back(socket);
    // The captured index lets clientClosed name the same connection as opened. The socket is still
    // emitting here, hence deleteLater() instead of delete.
    connect(socket, &QWebSocket::disconnected, this, [this, socket, index] {
        emit clientClosed(index);
        socket->deleteLater();
    });
    emit opened(index);
    if (m_onOpen)
        m_onOpen(socket, index);
}
