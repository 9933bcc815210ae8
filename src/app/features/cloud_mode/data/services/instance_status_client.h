#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class AuthService;
class CloudApiService;
class QWebSocket;

// The live status stream of one rented GPU instance while it starts. It authenticates
// with the session's access token in the stream address, renews the session once per
// authentication failure and reconnects; it never reconnects after an ordinary close.
class InstanceStatusClient : public QObject
{
    Q_OBJECT
public:
    using ConnectionCallback = std::function<void(bool)>;
    using ErrorCallback = std::function<void(const QString &)>;
    using StatusCallback = std::function<void(const QJsonObject &)>;

    // Where the client finds the REST base address and the session.
    struct Session
    {
        std::function<QUrl()> restBaseUrl;
        std::function<QString()> accessToken;
        std::function<QCoro::Task<bool>()> refreshTokens;
        std::function<QCoro::Task<void>()> handleSessionExpired;
        // Bound to one session and one cloud client; both must outlive the stream client.
        static Session from(AuthService *auth, const CloudApiService *cloud);
    };

    explicit InstanceStatusClient(Session session, QObject *parent = nullptr);
    ~InstanceStatusClient() override;

    // The client's tunables; tests shrink the time-outs.
    struct Options
    {
        // Opening the socket gives up after this long.
        std::chrono::milliseconds connectTimeout{10000};
        // How long a close waits for the server's close frame before the socket is dropped.
        std::chrono::milliseconds closeTimeout{1000};
        // Authentication reconnects allowed in a row without a status update in between.
        int maxAuthReconnects = 2;
        // A message (and each of its frames) longer than this is refused before it is
        // read whole, and the stream closes: a status update is a few kilobytes.
        qint64 maxMessageBytes = 1024 * 1024;
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Completes once the first attempt is open or has failed (and after the renewal such a
    // failure may start; the reconnection itself is not awaited).
    QCoro::Task<void> connect(QString instanceId, ConnectionCallback onConnectionChanged, ErrorCallback onError,
                              StatusCallback onStatus);
    // Ends the stream. No callback of the last connect is called afterwards, also not by a
    // renewal or reconnection still under way.
    QCoro::Task<void> disconnect();

    QUrl wsBaseUri() const;
    static QUrl wsUriFor(const QUrl &restBaseUrl);
    static bool _isAuthError(const QString &text);

private:
    struct Handlers
    {
        ErrorCallback onError;
        StatusCallback onStatus;
    };
    using HandlersPtr = std::shared_ptr<const Handlers>;

    QCoro::Task<void> _connectInternal(QString instanceId, HandlersPtr handlers);
    QCoro::Task<void> _handleAuthFailure(QString instanceId, HandlersPtr handlers);
    // Cancels the subscription, then closes and forgets the socket.
    QCoro::Task<void> _closeSocket();
    void subscribe(QWebSocket *socket, const QString &instanceId, HandlersPtr handlers);
    void handleMessage(const QString &text, const QString &instanceId, HandlersPtr handlers);
    void handleClose(QWebSocket *socket, const QString &instanceId, HandlersPtr handlers);
    void startAuthFailure(const QString &instanceId, HandlersPtr handlers);
    void notifyConnection(bool connected);
    bool current(quint64 epoch) const { return epoch == m_epoch; }
    // The text with the access token taken out: error texts may quote the address.
    QString scrubbed(QString text) const;

    Session m_session;
    QPointer<QWebSocket> _socket;
    QList<QMetaObject::Connection> _subscription;
    ConnectionCallback _onConnectionChanged;
    QPointer<QWebSocket> m_opening; // the socket of an attempt still opening
    quint64 m_epoch = 1;            // advanced by every disconnect()
    quint64 m_refreshEpoch = 0;     // the epoch whose renewal runs, 0 when none
    int m_authReconnects = 0;
    QString m_token;
    Options m_options;
};
