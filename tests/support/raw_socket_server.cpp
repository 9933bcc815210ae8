#include "support/raw_socket_server.h"

RawSocketServer::RawSocketServer(Behaviour behaviour, QByteArray payload, QObject *parent)
    : QObject(parent), m_behaviour(behaviour), m_payload(std::move(payload))
{
    connect(&m_server, &QTcpServer::newConnection, this, &RawSocketServer::onNewConnection);
}

RawSocketServer::~RawSocketServer()
{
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
        socket->setParent(this);
        m_sockets.push_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->readAll();
            switch (m_behaviour) {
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
