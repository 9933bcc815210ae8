/*
 * Gathers the ways an opening can end (connected, error, disconnected, destroyed, timed out) into
 * finish(), where the first to arrive fixes the result and later ones are ignored.
 */
#include "features/cloud_mode/data/services/websocket_open_attempt.h"

#include <QWebSocket>

WebSocketOpenAttempt::WebSocketOpenAttempt(QWebSocket *socket, std::chrono::milliseconds timeout)
    : QObject(socket), m_socket(socket)
{
    connect(socket, &QWebSocket::connected, this, [this] {
        // A connection that comes after the time-out must not be handed over through onOpened.
        if (done)
            return;
        if (onOpened)
            adopted = onOpened();
        finish(true, {});
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this] { finish(false, m_socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this] {
        finish(false, m_socket->errorString().isEmpty() ? QStringLiteral("The connection was closed")
                                                        : m_socket->errorString());
    });
    connect(socket, &QObject::destroyed, this,
            [this] { finish(false, QStringLiteral("The connection was abandoned")); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The result is settled before abort(), whose own signals would otherwise replace the
        // time-out text. The guarded pointer covers a finished() listener that deletes the socket.
        QPointer<QWebSocket> target = m_socket;
        finish(false, QStringLiteral("Connection timed out"));
        if (target && target->state() != QAbstractSocket::UnconnectedState)
            target->abort();
    });
    m_timer.start(timeout);
}

void WebSocketOpenAttempt::finish(bool ok, const QString &text)
{
    if (done)
        return;
    // The fields are set before the signal, so listeners read the final result.
    done = true;
    opened = ok;
    error = text;
    m_timer.stop();
    emit finished();
}
