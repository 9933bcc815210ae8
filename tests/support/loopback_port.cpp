#include "support/loopback_port.h"

#include <QHostAddress>
#include <QTcpServer>

quint16 unusedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString loopbackOrigin(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
