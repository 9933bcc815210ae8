#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class QAbstractHttpServer;

// The vendor's instance-status stream as a scripted peer. It either listens on its own
// (127.0.0.1, a port the OS picks) or takes the WebSocket upgrades of an HTTP fake, so
// that the stream lies on the same origin as the REST endpoints. It sends STATUS_UPDATE
// and ERROR messages, closes with chosen codes and reasons, and logs the address (path
// and query) each connection was opened with.
class FakeStatusSocketServer : public QObject
{
    Q_OBJECT
public:
    // What happens to a connection once it is open: index counts connections from 0.
    using OnOpen = std::function<void(QWebSocket *socket, int index)>;

    explicit FakeStatusSocketServer(QObject *parent = nullptr);
    ~FakeStatusSocketServer() override;

    // Listens on 127.0.0.1; false when no port could be had.
    bool start();
    // Serves the upgrades that reach `http` (same port as its routes).
    void attach(QAbstractHttpServer *http);
    quint16 port() const;
    // "http://127.0.0.1:<port>" + apiPath: a REST base whose stream address is this server.
    QUrl restBase(const QString &apiPath = QStringLiteral("/ai-api/api/v1")) const;

    void setOnOpen(OnOpen onOpen) { m_onOpen = std::move(onOpen); }
    // Shorthand: close every new connection at once with this code and reason.
    void closeEachOnOpen(int code, const QString &reason = {});
    // Shorthand: close only the first n connections, leave the later ones open.
    void closeFirstOnOpen(int n, int code, const QString &reason = {});
    // Closes with any code, also those beyond Qt's enumeration (such as 4401).
    static void closeWith(QWebSocket *socket, int code, const QString &reason = {});

    // Every connection that was opened, oldest first: the address it asked for.
    QList<QUrl> connectionUrls() const { return m_urls; }
    int connectionCount() const { return m_urls.size(); }
    int openCount() const;
    // Waits (event loop running) until `n` connections have opened; false on time-out.
    bool waitForConnections(int n, int timeoutMs = 5000);
    bool waitForOpenCount(int n, int timeoutMs = 5000);

    // Sent to every open connection, or to those opened for one instance id.
    void sendStatus(const QString &status, const QJsonObject &details = {},
                    const std::optional<QString> &instanceId = std::nullopt);
    void sendError(const std::optional<QString> &message, const std::optional<QString> &instanceId = std::nullopt);
    void sendText(const QString &text, const std::optional<QString> &instanceId = std::nullopt);
    void closeAll(int code, const QString &reason = {});

    static QString statusMessage(const QString &status, const QJsonObject &details);

signals:
    void opened(int index);
    void clientClosed(int index);

private:
    void adopt(QWebSocket *socket);
    QList<QWebSocket *> targets(const std::optional<QString> &instanceId) const;

    QWebSocketServer m_server;
    QList<QUrl> m_urls;
    QList<QPointer<QWebSocket>> m_sockets;
    OnOpen m_onOpen;
    QPointer<QAbstractHttpServer> m_http;
};
