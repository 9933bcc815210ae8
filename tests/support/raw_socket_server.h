#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A TCP peer for answers no well-behaved HTTP server gives: it never answers,
// closes at once, or sends some bytes and then stalls or closes.
class RawSocketServer : public QObject
{
    Q_OBJECT
public:
    enum class Behaviour {
        Stall,         // read the request, never answer
        CloseAtOnce,   // close as soon as the request arrives
        SendThenStall, // send `payload`, then keep the connection open and silent
        SendThenClose, // send `payload`, then close
        // Read each whole request (head and body) and close without answering; the first
        // `answeredRequests` requests get `payload` instead, on a connection kept open.
        CloseAfterRequest,
    };

    explicit RawSocketServer(Behaviour behaviour, QByteArray payload = {}, QObject *parent = nullptr);
    ~RawSocketServer() override;

    bool start(); // 127.0.0.1, port chosen by the OS
    quint16 port() const { return m_server.serverPort(); }
    QUrl origin() const; // "http://127.0.0.1:<port>"
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; }
    // Whole requests read so far (CloseAfterRequest), and their request lines.
    int requests() const { return m_requestLines.size(); }
    QList<QByteArray> requestLines() const { return m_requestLines; }
    int answeredRequests = 0;

    void setBehaviour(Behaviour behaviour, QByteArray payload = {});

private:
    void onNewConnection();
    // Takes the whole requests out of a connection's buffer; false when it should close.
    bool readRequests(QTcpSocket *socket, QByteArray &pending);

    QTcpServer m_server;
    Behaviour m_behaviour;
    QByteArray m_payload;
    QByteArray m_received;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QByteArray> m_requestLines;
    int m_connections = 0;
};
