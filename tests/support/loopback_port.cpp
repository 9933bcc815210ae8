/*
 * Finds and holds loopback ports through plain sockets. The reservation binds a shared socket
 * without listening, asks the kernel which port it got and keeps the descriptor open until
 * released.
 */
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

int bindSharedLoopbackSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Both options must be set before bind, which is when the kernel decides whether the port can
    // be shared.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LoopbackPortReservation::LoopbackPortReservation()
{
    m_fd = bindSharedLoopbackSocket(0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // Without a known port the socket is of no use, so port() stays 0.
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
    // Makes a second release, such as the destructor's, do nothing; port() still returns the old
    // number.
    m_fd = -1;
}

QString loopbackOrigin(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
