/*
 * Holds the WebSocket that brings one instance's status, passes its messages to the caller's
 * callbacks and renews the session when the service refuses the token. connect() first closes what
 * was open, then _connectInternal opens a socket and subscribe() wires it to handleMessage and
 * handleClose. Either of these can lead to _handleAuthFailure, which refreshes the token and goes
 * back to _connectInternal. m_epoch ties this together: connect and disconnect advance it, and
 * work that finds its remembered value outdated after a wait gives up quietly. A connection lost
 * for another reason is reported but not reopened here.
 */
#include "features/cloud_mode/data/services/instance_status_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/websocket_open_attempt.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/common/diagnostics.h"
#include "services/net/vendor_origin.h"

namespace {

constexpr const char *kTag = "InstanceStatusClient";

void log(const QString &text)
{
    Diagnostics::log(kTag, text);
}

// Drops a socket without any of its signals reaching us again.
void discard(QWebSocket *socket, QObject *receiver)
{
    if (!socket)
        return;
    // Cut before abort(), which can emit disconnected at once and would otherwise run handleClose
    // for a socket that is being dropped.
    QObject::disconnect(socket, nullptr, receiver, nullptr);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // Deleted from the event loop, because this can be reached while one of the socket's own
    // signals is still being delivered.
    socket->deleteLater();
}

} // namespace

// The functions hold bare pointers, so both services must outlive the session. They ask at call
// time, so an attempt after a refresh gets the new token.
InstanceStatusClient::Session InstanceStatusClient::Session::from(AuthService *auth, const CloudApiService *cloud)
{
    Session session;
    session.restBaseUrl = [cloud] { return cloud->baseUrl(); };
    session.accessToken = [auth] { return auth->accessToken(); };
    session.refreshTokens = [auth] { return auth->refreshTokens(); };
    session.handleSessionExpired = [auth] { return auth->handleSessionExpired(); };
    return session;
}

InstanceStatusClient::InstanceStatusClient(Session session, QObject *parent)
    : QObject(parent), m_session(std::move(session))
{
}

InstanceStatusClient::~InstanceStatusClient()
{
    // The callbacks are cut before the sockets are dropped, so no handler runs on a client that is
    // being destroyed. Suspended coroutines notice the end through their own QPointer.
    for (const auto &connection : std::as_const(_subscription))
        QObject::disconnect(connection);
    discard(_socket, this);
    discard(m_opening, this);
}

// Derives the stream's address from the REST one: the path "/base/api/v1/" loses its slash, then
// "/api/v1", and becomes "/base/ws/instance-status". A path without that suffix is kept and
// extended. The query is not carried over.
QUrl InstanceStatusClient::wsUriFor(const QUrl &restBaseUrl)
{
    QString path = restBaseUrl.path();
    // Trailing slashes go first, as the suffix test below would miss "/api/v1/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1String("/api/v1")))
        path.chop(int(qstrlen("/api/v1")));

    QUrl uri;
    // Any scheme other than https gives ws; _connectInternal later refuses ws for a host that is
    // not loopback.
    uri.setScheme(restBaseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    uri.setHost(restBaseUrl.host());
    uri.setPort(restBaseUrl.port());
    uri.setPath(path + QStringLiteral("/ws/instance-status"));
    return uri;
}

QUrl InstanceStatusClient::wsBaseUri() const
{
    return wsUriFor(m_session.restBaseUrl ? m_session.restBaseUrl() : QUrl());
}

// Looks for known phrases anywhere in the text, ignoring case, so "Error: JWT expired" matches.
// The answer decides between renewing the session and reporting a plain error.
bool InstanceStatusClient::_isAuthError(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *needle :
         {"jwt expired", "authentication failed", "token expired", "unauthorized", "token required", "invalid token"}) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

QString InstanceStatusClient::scrubbed(QString text) const
{
    if (m_token.isEmpty())
        return text;
    // The address carries the token percent-encoded, so that form is replaced as well as the raw
    // one: a "+" in the token appears as "%2B" there, and the raw search alone would miss it.
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_token)), QStringLiteral("<token>"));
    text.replace(m_token, QStringLiteral("<token>"));
    return text;
}

void InstanceStatusClient::notifyConnection(bool connected)
{
    // Empty after disconnect(), so a connection that was given up on purpose is not reported.
    if (_onConnectionChanged)
        _onConnectionChanged(connected);
}

QCoro::Task<void> InstanceStatusClient::connect(QString instanceId, ConnectionCallback onConnectionChanged,
                                                ErrorCallback onError, StatusCallback onStatus)
{
    QPointer<InstanceStatusClient> self(this);
    // disconnect() advances the epoch before its first wait; a later connect or
    // disconnect while it closes makes this one stale.
    auto closing = disconnect();
    const quint64 epoch = m_epoch;
    co_await closing;
    if (!self || !current(epoch))
        co_return;
    // Installed after the old socket has closed, so the new caller does not hear about the old
    // connection.
    _onConnectionChanged = std::move(onConnectionChanged);
    // A new connect starts with the full number of renewals; reconnects made inside
    // _handleAuthFailure keep counting.
    m_authReconnects = 0;
    // Shared ownership keeps the callbacks alive for the lambdas and coroutines that hold them,
    // even after a later connect brings others.
    auto handlers = std::make_shared<const Handlers>(Handlers{std::move(onError), std::move(onStatus)});
    co_await _connectInternal(std::move(instanceId), std::move(handlers));
}

QCoro::Task<void> InstanceStatusClient::disconnect()
{
    // Everything still under way for the last connect is abandoned from here on.
    ++m_epoch;
    // Cleared before the closing starts, so the caller does not get its own disconnect reported as
    // a lost connection.
    _onConnectionChanged = {};
    if (QWebSocket *opening = m_opening.data()) {
        // Its attempt sees the new epoch when it resumes and drops the socket.
        m_opening.clear();
        // Aborted on the next loop turn, not inside this call. The socket is the timer's context,
        // so nothing runs if it is deleted before then.
        QTimer::singleShot(0, opening, [opening] { opening->abort(); });
    }
    co_await _closeSocket();
}

QCoro::Task<void> InstanceStatusClient::_closeSocket()
{
    // Without this, close() would run handleClose, which reports a loss and may start a renewal
    // for a closing we asked for.
    for (const auto &connection : std::as_const(_subscription))
        QObject::disconnect(connection);
    _subscription.clear();
    // Moved into a local before the wait, so a second call finds nothing to close and a new socket
    // can be stored meanwhile. The code after the wait uses this local alone, and the client may
    // be gone by then.
    QPointer<QWebSocket> socket = _socket;
    _socket.clear();
    if (!socket)
        co_return;

    socket->close();
    // close() asks for an orderly end and may finish at once; waiting then would run into the
    // timeout for nothing. The timeout bounds the wait for a peer that does not answer.
    if (socket && socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.data(), &QWebSocket::disconnected, m_options.closeTimeout);
    // Checked again because the socket may have been deleted during the wait; abort() ends one
    // that did not close in time.
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
}

// Makes one attempt. An opened socket is adopted and lives on after the return; a stale one is
// dropped silently; a failure is reported as not connected and then leads to a renewal or to
// onError.
QCoro::Task<void> InstanceStatusClient::_connectInternal(QString instanceId, HandlersPtr handlers)
{
    const quint64 epoch = m_epoch;
    QPointer<InstanceStatusClient> self(this);

    // Read anew for each attempt, so a reconnect after a refresh uses the renewed token.
    const QString token = m_session.accessToken ? m_session.accessToken() : QString();
    if (token.isEmpty()) {
        log(QStringLiteral("No access token available. Triggering session expiry."));
        if (m_session.handleSessionExpired)
            co_await m_session.handleSessionExpired();
        // The expiry handler may have waited for long, so the error goes out only if no connect or
        // disconnect came in between.
        if (self && current(epoch) && handlers->onError)
            handlers->onError(QStringLiteral("Authentication token required."));
        co_return;
    }
    // Kept so that scrubbed() can take it out of later error and close texts.
    m_token = token;

    QUrl uri = wsBaseUri();
    // Both values are encoded so that their characters cannot split the query: "a&b" travels as
    // "a%26b".
    uri.setQuery(QStringLiteral("token=%1&instanceId=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)),
                          QString::fromLatin1(QUrl::toPercentEncoding(instanceId))));

    QString error;
    if (uri.scheme() == QLatin1String("ws") && !VendorOrigin::isLoopbackHost(uri.host())) {
        // The address carries the session token: never send it unencrypted off this machine.
        error = QStringLiteral("Refusing an unencrypted status stream to a remote host");
    } else {
        auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // Both limits are needed: a message can be made up of many frames, each of them below the
        // frame limit.
        socket->setMaxAllowedIncomingFrameSize(quint64(m_options.maxMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes));
        // Lets disconnect() find and abort a socket that has not opened yet.
        m_opening = socket;
        QPointer<WebSocketOpenAttempt> attempt = new WebSocketOpenAttempt(socket, m_options.connectTimeout);
        // Called when the socket opens; the result says whether the client took it over.
        // Subscribing right here, before control returns to the event loop, means a message sent
        // directly after opening finds its handler. For a stale epoch it returns false and the
        // code below drops the socket.
        attempt->onOpened = [this, epoch, socket, instanceId, handlers] {
            if (!current(epoch))
                return false;
            if (m_opening == socket)
                m_opening.clear();
            _socket = socket;
            subscribe(socket, instanceId, handlers);
            notifyConnection(true);
            return true;
        };
        socket->open(uri);
        // The attempt may already have ended inside open(); waiting then would be for a signal
        // that has passed.
        if (!attempt->done)
            co_await qCoro(attempt.data(), &WebSocketOpenAttempt::finished);
        if (!self || !attempt)
            co_return;
        attempt->deleteLater();
        // The attempt has done its work, so an adopted socket must not call into it while it waits
        // for deletion.
        QObject::disconnect(socket, nullptr, attempt.data(), nullptr);
        if (attempt->adopted)
            co_return;
        // Compared first, because a later connect may already have stored its own socket here.
        if (m_opening == socket)
            m_opening.clear();
        if (attempt->opened || !current(epoch)) {
            // A disconnect came while this attempt was opening: drop it, tell nobody.
            discard(socket, this);
            co_return;
        }
        // The error text may quote the address with the token in it, and it goes both to the log
        // and to the caller.
        error = scrubbed(attempt->error);
        discard(socket, this);
    }

    log(QStringLiteral("Connection failed: ") + error);
    notifyConnection(false);
    // The callback just called may itself have connected or disconnected, which makes this attempt
    // stale.
    if (!current(epoch))
        co_return;
    if (_isAuthError(error))
        co_await _handleAuthFailure(instanceId, handlers);
    else if (handlers->onError)
        handlers->onError(QStringLiteral("Connection error: ") + error);
}

// The three connections are kept in a list so that _closeSocket, handleClose and the destructor
// can cut them before they let the socket go. The error handler just passes the text on; the loss
// of the connection is reported by handleClose.
void InstanceStatusClient::subscribe(QWebSocket *socket, const QString &instanceId, HandlersPtr handlers)
{
    _subscription.push_back(QObject::connect(
        socket, &QWebSocket::textMessageReceived, this,
        [this, instanceId, handlers](const QString &text) { handleMessage(text, instanceId, handlers); }));
    _subscription.push_back(QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                                             this, [this, socket, handlers] {
                                                 const QString text = scrubbed(socket->errorString());
                                                 log(QStringLiteral("WebSocket error: ") + text);
                                                 if (handlers->onError)
                                                     handlers->onError(text);
                                             }));
    _subscription.push_back(
        QObject::connect(socket, &QWebSocket::disconnected, this,
                         [this, socket, instanceId, handlers] { handleClose(socket, instanceId, handlers); }));
}

void InstanceStatusClient::handleMessage(const QString &text, const QString &instanceId, HandlersPtr handlers)
{
    // A malformed message is logged and skipped while the socket stays open. The catch also keeps
    // standard exceptions thrown by a callback from passing into Qt's signal delivery.
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw std::runtime_error(parseError.errorString().toStdString());
        if (!document.isObject())
            throw std::runtime_error("the message is not a JSON object");
        const QJsonObject message = document.object();
        const QString type = message.value(QLatin1String("type")).toString();
        if (type == QLatin1String("ERROR")) {
            // A value that is not a string is still shown as JSON. QJsonDocument holds only arrays
            // and objects, so the value is wrapped and the brackets are cut off again: 5 becomes
            // "[5]" and then "5".
            const QJsonValue value = message.value(QLatin1String("message"));
            QString error = QStringLiteral("Unknown WebSocket error");
            if (value.isString())
                error = value.toString();
            else if (!value.isNull() && !value.isUndefined())
                error = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                            .mid(1)
                            .chopped(1);
            log(QStringLiteral("Server ERROR: ") + scrubbed(error));
            // A refused session is not passed to onError yet; the renewal may mend it unnoticed,
            // and reports an error itself if it cannot.
            if (_isAuthError(error))
                startAuthFailure(instanceId, handlers);
            else if (handlers->onError)
                handlers->onError(error);
        } else if (type == QLatin1String("STATUS_UPDATE")) {
            // A status update shows the session works: authentication reconnects start afresh.
            m_authReconnects = 0;
            if (handlers->onStatus)
                handlers->onStatus(message);
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Failed to parse message: ") + QString::fromUtf8(e.what()));
    }
}

void InstanceStatusClient::handleClose(QWebSocket *socket, const QString &instanceId, HandlersPtr handlers)
{
    // Read before the callbacks below run, while the socket still describes this closing.
    const int code = int(socket->closeCode());
    const QString reason = scrubbed(socket->closeReason());
    // Forgets the socket only if it is still the current one, so a successor stays untouched.
    if (_socket == socket) {
        for (const auto &connection : std::as_const(_subscription))
            QObject::disconnect(connection);
        _subscription.clear();
        _socket.clear();
    }
    socket->deleteLater();
    notifyConnection(false);
    log(QStringLiteral("WebSocket closed (code: %1, reason: %2)").arg(code).arg(reason));
    // 1008 is the standard policy violation code, and 4401 lies in the range left to applications;
    // here both mean a refused session. With another code the caller is just told, and it decides
    // what to do next.
    if (code == 1008 || code == 4401 || _isAuthError(reason))
        startAuthFailure(instanceId, handlers);
}

void InstanceStatusClient::startAuthFailure(const QString &instanceId, HandlersPtr handlers)
{
    // Started from the next loop turn, never inside a signal of the socket; the task runs
    // on by itself and keeps its frame until it completes.
    const quint64 epoch = m_epoch;
    // With this as context the call is dropped if the client is destroyed first, and the epoch
    // check drops it after a disconnect.
    QTimer::singleShot(0, this, [this, epoch, instanceId, handlers] {
        if (!current(epoch))
            return;
        // The values are passed as parameters, not captured: the coroutine's frame copies its
        // parameters, while captures would vanish with the temporary lambda at the first wait.
        startDetached(
            [](InstanceStatusClient *client, QString id, HandlersPtr h) -> QCoro::Task<void> {
                try {
                    co_await client->_handleAuthFailure(std::move(id), std::move(h));
                } catch (const std::exception &e) {
                    log(QStringLiteral("Renewal after an authentication failure failed: ")
                        + QString::fromUtf8(e.what()));
                }
            }(this, instanceId, handlers),
            "InstanceStatusClient", "Renewing after an authentication failure");
    });
}

// Runs once per epoch at a time. An ERROR message and the closing that follows it can both report
// the same refused token; the second call finds m_refreshEpoch set and returns.
QCoro::Task<void> InstanceStatusClient::_handleAuthFailure(QString instanceId, HandlersPtr handlers)
{
    const quint64 epoch = m_epoch;
    if (m_refreshEpoch == epoch)
        co_return;
    QPointer<InstanceStatusClient> self(this);

    // With a limit of 2, the first two failures each lead to a renewal and the third ends here.
    // The count goes back to zero on a status update or a new connect.
    if (m_authReconnects >= m_options.maxAuthReconnects) {
        // The service keeps refusing freshly renewed tokens: stop instead of looping.
        log(QStringLiteral("Authentication keeps failing after %1 renewals; live updates stopped.")
                .arg(m_authReconnects));
        co_await _closeSocket();
        if (self && current(epoch) && handlers->onError)
            handlers->onError(QStringLiteral("Connection error: the status stream keeps refusing the session."));
        co_return;
    }

    m_refreshEpoch = epoch;
    // Clears the mark on every way out, an exception or an early return included. Comparing the
    // epoch keeps an outdated renewal from clearing the mark of a newer one.
    struct ClearRefreshing
    {
        QPointer<InstanceStatusClient> client;
        quint64 epoch;
        ~ClearRefreshing()
        {
            if (client && client->m_refreshEpoch == epoch)
                client->m_refreshEpoch = 0;
        }
    } clearRefreshing{self, epoch};

    log(QStringLiteral("Auth failed on WebSocket. Attempting silent token refresh..."));
    // A session without a refresh function counts as a failed refresh and goes on to the expiry
    // below.
    const bool refreshed = m_session.refreshTokens ? co_await m_session.refreshTokens() : false;
    if (!self || !current(epoch))
        co_return;

    if (refreshed) {
        log(QStringLiteral("Token refreshed successfully. Reconnecting WebSocket..."));
        // The refused socket goes first, and silently, as _closeSocket cuts its handlers. The wait
        // can again make this renewal stale, hence the check after it.
        co_await _closeSocket();
        if (!self || !current(epoch))
            co_return;
        // Counted before the attempt, so a new token that is refused at once still uses up one
        // renewal.
        ++m_authReconnects;
        // Not awaited: the reconnection reports through the callbacks.
        startDetached(
            [](InstanceStatusClient *client, QString id, HandlersPtr h) -> QCoro::Task<void> {
                try {
                    co_await client->_connectInternal(std::move(id), std::move(h));
                } catch (const std::exception &e) {
                    log(QStringLiteral("Reconnection failed: ") + QString::fromUtf8(e.what()));
                }
            }(this, instanceId, handlers),
            "InstanceStatusClient", "Reconnecting");
        // Leaving now also clears the renewal mark, so a refusal of the new token can start the
        // next renewal while the reconnection runs on.
        co_return;
    }

    log(QStringLiteral("Token refresh failed. Forcing logout & redirect to login."));
    // The stream is closed before the session ends, so it cannot bring further messages during the
    // logout.
    co_await _closeSocket();
    if (!self || !current(epoch))
        co_return;
    if (m_session.handleSessionExpired)
        co_await m_session.handleSessionExpired();
    // Comes last, and is left out if the expiry handling led to a disconnect or a new connect.
    if (self && current(epoch) && handlers->onError)
        handlers->onError(QStringLiteral("Session expired. Redirecting to login."));
}
