#include "support/loopback_port.h"

#include <QHostAddress>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

quint16 unusedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LoopbackPortReservation::LoopbackPortReservation()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        release();
        return;
    }
    m_port = ntohs(address.sin_port);
}

LoopbackPortReservation::~LoopbackPortReservation()
{
    release();
}

void LoopbackPortReservation::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString loopbackOrigin(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
