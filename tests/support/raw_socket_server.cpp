/*
 * Accepts raw TCP connections and reacts to incoming bytes as the current behaviour says, with no
 * HTTP layer between. Each connection has its own request buffer, while received bytes, request
 * lines and counts are shared by all connections. Only CloseAfterRequest parses what arrives; the
 * other behaviours react to any bytes.
 */
#include "support/raw_socket_server.h"

#include <memory>

RawSocketServer::RawSocketServer(Behaviour behaviour, QByteArray payload, QObject *parent)
    : QObject(parent), m_behaviour(behaviour), m_payload(std::move(payload))
{
    connect(&m_server, &QTcpServer::newConnection, this, &RawSocketServer::onNewConnection);
}

RawSocketServer::~RawSocketServer()
{
    // The sockets are children, deleted only after this class's members are gone, so they are
    // closed here while those still exist.
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
}

bool RawSocketServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RawSocketServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void RawSocketServer::setBehaviour(Behaviour behaviour, QByteArray payload)
{
    m_behaviour = behaviour;
    m_payload = std::move(payload);
}

void RawSocketServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // The server would otherwise own the socket.
        socket->setParent(this);
        m_sockets.push_back(socket);
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
            const QByteArray bytes = socket->readAll();
            m_received += bytes;
            // Looked up on every arrival, so setBehaviour also affects connections already open.
            switch (m_behaviour) {
            case Behaviour::CloseAfterRequest:
                *pending += bytes;
                if (!readRequests(socket, *pending))
                    socket->abort();
                break;
            case Behaviour::Stall:
                break;
            case Behaviour::CloseAtOnce:
                socket->abort();
                break;
            case Behaviour::SendThenStall:
                socket->write(m_payload);
                break;
            case Behaviour::SendThenClose:
                socket->write(m_payload);
                socket->flush();
                socket->disconnectFromHost();
                break;
            }
        });
    }
}

// Loops because one read may bring several requests. An incomplete one stays in the buffer and
// returns true, to wait for more bytes.
bool RawSocketServer::readRequests(QTcpSocket *socket, QByteArray &pending)
{
    for (;;) {
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return true;
        const QByteArray head = pending.left(headEnd);
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        // A 100-byte head with a content length of 20 needs 124 bytes in all; without that header
        // the body counts as empty.
        if (pending.size() < headEnd + 4 + length)
            return true;
        m_requestLines.push_back(head.left(head.indexOf("\r\n")));
        pending.remove(0, headEnd + 4 + length);
        // The request was counted just above, over all connections: with answeredRequests at 2 the
        // third one closes its connection, with 0 the first.
        if (m_requestLines.size() > answeredRequests)
            return false;
        socket->write(m_payload);
    }
}
