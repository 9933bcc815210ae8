#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QWebSocket;

// One attempt to open a WebSocket; finished() once it is open, has failed or ran out of
// time (QWebSocket has no open time-out of its own). An awaiting coroutine resumes only on
// a later loop turn, so the socket is taken over in onOpened, inside the connected signal:
// a message or close that comes with the handshake answer then finds the subscription in
// place. A child of the socket: it goes when the socket goes.
class WebSocketOpenAttempt : public QObject
{
    Q_OBJECT
public:
    WebSocketOpenAttempt(QWebSocket *socket, std::chrono::milliseconds timeout);

    // Takes the open socket over; false when nobody wants it any more.
    std::function<bool()> onOpened;
    bool done = false;
    bool opened = false;
    bool adopted = false;
    QString error;

signals:
    void finished();

private:
    void finish(bool ok, const QString &text);

    QPointer<QWebSocket> m_socket;
    QTimer m_timer;
};
