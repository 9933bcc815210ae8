/*
 * Keeps a token-based session: it loads stored tokens, renews them over HTTP, fetches the profile
 * and ends the session. The members are the working copy and the token store lags behind them, fed
 * through one queue. Paths that need the stored tokens await init() first, and renewals go through
 * refreshTokens(), which concurrent callers share. logout() advances the session epoch, by which
 * requests still under way recognise that their answer is stale. Any wait may outlive the object,
 * so members are touched afterwards only once a QPointer to it has been checked.
 */
#include "services/session/auth_service.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>

#include <QCoro/QCoroFuture>

#include <exception>

#include "services/common/diagnostics.h"
#include "services/session/secure_token_store.h"
#include "services/net/http_exchange.h"
#include "services/net/vendor_origin.h"

namespace {
constexpr char authServiceTag[] = "AuthService";

QString transportError(const HttpReply &reply)
{
    // The time-out is tested first, so it is reported as such whatever error text the reply
    // carries.
    if (reply.timedOut)
        return QStringLiteral("request timed out");
    return reply.errorString.isEmpty() ? QStringLiteral("no answer") : reply.errorString;
}

QString insecureAddress()
{
    return QStringLiteral("refusing to send credentials to a non-https address");
}

// The pieces of token-store work (TokenStoreQueue): each holds only a guarded store,
// which may go with its session while the work waits.
QCoro::Task<void> writeTokens(QPointer<SecureTokenStore> store, QString accessToken, QString refreshToken)
{
    // Failures stop here, so the caller goes on with the tokens it holds in memory. When the first
    // write throws, the second is not tried.
    try {
        if (store)
            co_await store->write(AuthService::accessTokenKey, accessToken);
        // Checked again because the store may have gone during the first write.
        if (store)
            co_await store->write(AuthService::refreshTokenKey, refreshToken);
    } catch (const std::exception &error) {
        Diagnostics::log(authServiceTag, QStringLiteral("warning: secure storage write failed (%1), keeping "
                                                        "active session in memory.")
                                             .arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> deleteTokens(QPointer<SecureTokenStore> store)
{
    if (!store)
        co_return;
    // A failed deletion is only logged: logout() has cleared the tokens in memory before it queues
    // this work.
    try {
        // Both start at once: each drops its local copies before it asks the keychain,
        // so no token is left in memory or in a file while the keychain is slow.
        QCoro::Task<void> access = store->remove(AuthService::accessTokenKey);
        QCoro::Task<void> refresh = store->remove(AuthService::refreshTokenKey);
        co_await std::move(access);
        co_await std::move(refresh);
    } catch (const std::exception &error) {
        Diagnostics::log(authServiceTag,
                         QStringLiteral("secure storage clear failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> writeLegacyToken(QPointer<SecureTokenStore> store, QString token)
{
    // Only the access token is written, since a legacy token comes without a refresh token.
    try {
        if (store)
            co_await store->write(AuthService::accessTokenKey, token);
    } catch (const std::exception &error) {
        Diagnostics::log(authServiceTag,
                         QStringLiteral("legacy token migration failed: %1").arg(QString::fromUtf8(error.what())));
    }
}
} // namespace

AuthService::AuthService(QUrl baseUrl, QObject *parent)
    : QObject(parent), m_http(new QNetworkAccessManager(this)), m_tokenStore(new SecureTokenStore(this)),
      m_baseUrl(std::move(baseUrl))
{
}

AuthService::~AuthService() = default;

QUrl AuthService::endpoint(const QString &path) const
{
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing turns a malformed address into an invalid QUrl, which mayCarrySecrets() then
    // refuses.
    return QUrl(base + path, QUrl::StrictMode);
}

QNetworkRequest AuthService::jsonRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    // Passwords and tokens never follow a redirect to another origin.
    keepRedirectsInOrigin(request);
    return request;
}

QCoro::Task<HttpReply> AuthService::postJson(QUrl url, QJsonObject body, std::chrono::milliseconds deadline,
                                             QByteArray bearer)
{
    QNetworkRequest request = jsonRequest(url);
    // Without a bearer no Authorization header is set; renewal and sign-out rely on this, as they
    // send the refresh token in the body.
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    co_return co_await httpSend(m_http, request, QByteArrayLiteral("POST"),
                                QJsonDocument(body).toJson(QJsonDocument::Compact), deadline);
}

void AuthService::_setStatus(AuthStatus status)
{
    // Setting the same status again stays silent, so a repeated logout does not notify listeners
    // twice.
    if (m_status == status)
        return;
    m_status = status;
    emit changed();
}

QCoro::Task<void> AuthService::init()
{
    // The first caller starts _doInit(), callers during the load await the same future, and later
    // ones get its kept outcome without another read of the store.
    const SingleFlight<void>::Operation load = [this] { return _doInit(); };
    try {
        co_await m_tokenLoad.run(load);
    } catch (...) {
        // A load that failed counts as done: the session goes on without stored tokens.
    }
}

QCoro::Task<void> AuthService::_doInit()
{
    QPointer<AuthService> self(this);
    std::optional<QString> access;
    std::optional<QString> refresh;
    try {
        access = co_await m_tokenStore->read(accessTokenKey);
        if (!self)
            co_return;
        refresh = co_await m_tokenStore->read(refreshTokenKey);
    } catch (const std::exception &error) {
        Diagnostics::log(authServiceTag,
                         QStringLiteral("secure storage read failed: %1").arg(QString::fromUtf8(error.what())));
        // When the second read fails, the access token already read is dropped too, so a failed
        // load never leaves half a pair.
        access.reset();
        refresh.reset();
    }
    if (!self)
        co_return;
    // A sign-in that finished while the store was being read wins over the stored tokens.
    if (m_sessionEpoch == 0) {
        // At epoch 0 no logout has run, so the stored values may be taken; a missing one becomes
        // an empty string.
        m_accessToken = access.value_or(QString());
        m_refreshToken = refresh.value_or(QString());
    }
    // The refresh token alone decides the status: an access token without one still counts as
    // unauthenticated. If a logout ran during the read, the epoch is past 0 and the status is no
    // longer unknown, so it is left alone.
    if (m_status == AuthStatus::unknown || m_sessionEpoch == 0)
        _setStatus(m_refreshToken.isEmpty() ? AuthStatus::unauthenticated : AuthStatus::authenticated);
}

QCoro::Task<void> AuthService::restoreSession()
{
    QPointer<AuthService> self(this);
    co_await init();
    if (!self)
        co_return;
    // Without a refresh token there is nothing to renew, so no request is made.
    if (m_refreshToken.isEmpty()) {
        _setStatus(AuthStatus::unauthenticated);
        co_return;
    }
    const bool renewed = co_await refreshTokens();
    if (!self)
        co_return;
    if (renewed) {
        try {
            // Forced because the renewal's answer may already have cached a profile, which an
            // unforced call would return without asking the service.
            co_await getCurrentUser(true);
        } catch (...) {
        }
        if (!self)
            co_return;
    } else if (m_status == AuthStatus::unauthenticated) {
        // A refused or unreadable renewal has already logged out. One that failed because the
        // service was unreachable, or answered with a status such as 500, leaves the status as it
        // was and goes on below with the stored tokens.
        co_return;
    }
    _setStatus(AuthStatus::authenticated);
}

QCoro::Task<bool> AuthService::refreshTokens()
{
    const SingleFlight<bool>::Operation renewal = [this] { return _doRefresh(); };
    try {
        // Callers that arrive during a renewal share its outcome, so the refresh token is sent
        // once rather than once per caller. After it ended, the next call starts a new one.
        co_return co_await m_renewal.run(renewal);
    } catch (...) {
        co_return false; // a renewal that failed renewed nothing
    }
}

QCoro::Task<bool> AuthService::_doRefresh()
{
    QPointer<AuthService> self(this);
    co_await init();
    if (!self)
        co_return false;
    // logout() also clears an access token that may be held without a refresh token.
    if (m_refreshToken.isEmpty()) {
        co_await logout();
        co_return false;
    }
    const QUrl url = endpoint(QStringLiteral("/auth/refresh"));
    // Tested before the refresh token is put into a request. The tokens are kept, since an
    // unsuitable address says nothing about whether they are still valid.
    if (!VendorOrigin::mayCarrySecrets(url)) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh network failure: %1").arg(insecureAddress()));
        co_return false;
    }
    // Noted before the request goes out: if a logout moves the epoch from 0 to 1 during the wait,
    // the comparison below fails and the answer is dropped.
    const quint64 epoch = m_sessionEpoch;
    QJsonObject body;
    body.insert(QStringLiteral("refreshToken"), m_refreshToken);
    const HttpReply reply = co_await postJson(url, body, m_options.refresh);
    if (!self)
        co_return false;
    if (epoch != m_sessionEpoch) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh answer dropped: the session changed meanwhile"));
        co_return false;
    }
    // No answer says nothing about the tokens, so they stay and a later renewal can try again.
    if (!reply.answered()) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh network failure: %1").arg(transportError(reply)));
        co_return false;
    }
    // Here the service itself refused the refresh token, so keeping it would only repeat the
    // refusal.
    if (reply.status == 401 || reply.status == 403) {
        co_await logout();
        co_return false;
    }
    // Any other status, such as 500, leaves the session and its tokens untouched.
    if (reply.status != 200) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh failed: HTTP %1").arg(reply.status));
        co_return false;
    }

    // Only the kind of fault is logged: the body carries tokens.
    QString parseError;
    QString access;
    QString refresh;
    std::optional<CloudUserProfile> user;
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &jsonError);
    if (jsonError.error != QJsonParseError::NoError || !document.isObject()) {
        parseError = jsonError.error != QJsonParseError::NoError ? jsonError.errorString()
                                                                 : QStringLiteral("not a JSON object");
    } else {
        const QJsonValue data = document.object().value(QStringLiteral("data"));
        // A missing or null "data" is no parse fault: it reads as an empty object and ends in the
        // missing-tokens branch below. A string or an array is a fault.
        if (!data.isObject() && !data.isNull() && !data.isUndefined()) {
            parseError = QStringLiteral("\"data\" is not an object");
        } else {
            const QJsonObject object = data.toObject();
            const QJsonValue accessValue = object.value(QStringLiteral("accessToken"));
            const QJsonValue refreshValue = object.value(QStringLiteral("refreshToken"));
            const QJsonValue userValue = object.value(QStringLiteral("user"));
            // An absent or null value leaves the output empty for the later check, while a wrong
            // type is recorded as a fault. The first fault found is the one kept.
            auto stringOrAbsent = [&](const QJsonValue &value, const char *key, QString *out) {
                if (value.isString())
                    *out = value.toString();
                else if (!value.isNull() && !value.isUndefined() && parseError.isEmpty())
                    parseError = QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key));
            };
            stringOrAbsent(accessValue, "accessToken", &access);
            stringOrAbsent(refreshValue, "refreshToken", &refresh);
            // The user is optional, but one that is present must be readable, or the whole answer
            // is rejected.
            if (parseError.isEmpty() && userValue.isObject()) {
                QString userError;
                user = CloudUserProfile::fromJson(userValue.toObject(), &userError);
                if (!user)
                    parseError = userError;
            } else if (parseError.isEmpty() && !userValue.isNull() && !userValue.isUndefined()) {
                parseError = QStringLiteral("\"user\" is not an object");
            }
        }
    }
    if (!parseError.isEmpty()) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh parse failure: %1").arg(parseError));
        co_await logout();
        co_return false;
    }
    // Both tokens are required; a new access token without a new refresh token counts as a failed
    // renewal.
    if (access.isEmpty() || refresh.isEmpty()) {
        Diagnostics::log(authServiceTag, QStringLiteral("refresh response missing tokens"));
        co_await logout();
        co_return false;
    }
    // A failed store write does not fail the renewal, because writeTokens() logs it and the new
    // tokens are already in the members.
    co_await _persistTokens(access, refresh);
    if (!self)
        co_return false;
    // An answer without a user leaves the cached profile in place.
    if (user)
        m_currentUser = user;
    _setStatus(AuthStatus::authenticated);
    co_return true;
}

QCoro::Task<void> AuthService::_persistTokens(QString accessToken, QString refreshToken)
{
    // The members change before the first wait, so other callers use the new tokens even while the
    // store is slow.
    m_accessToken = accessToken;
    m_refreshToken = refreshToken;
    // The queued work holds the guarded store and its own copies of the tokens, not this object,
    // so it can still run after the session is gone.
    const QPointer<SecureTokenStore> store(m_tokenStore);
    // Built in named locals: GCC 12 destroys a temporary made inside a co_await
    // expression twice.
    const TokenStoreQueue::Work work = [store, accessToken, refreshToken] {
        return writeTokens(store, accessToken, refreshToken);
    };
    const QFuture<void> written = m_storeQueue.enqueue(work);
    co_await written;
}

QCoro::Task<void> AuthService::logout()
{
    // Nothing in this function waits, and a task runs at once up to its first wait, so the local
    // session has ended by the time the call returns, even before the caller awaits it.
    ++m_sessionEpoch;
    m_currentUser.reset();
    m_accessToken.clear();
    m_refreshToken.clear();
    const QPointer<SecureTokenStore> store(m_tokenStore);
    // The returned future is not awaited, so a slow keychain does not hold up the sign-out.
    m_storeQueue.enqueue([store] { return deleteTokens(store); });
    // Set last, so that listeners to changed() find the tokens and the profile already cleared.
    _setStatus(AuthStatus::unauthenticated);
    co_return;
}

QCoro::Task<void> AuthService::signOut()
{
    QPointer<AuthService> self(this);
    // The load comes first so that an early sign-out still finds the stored refresh token and can
    // report it to the service.
    co_await init();
    if (!self)
        co_return;
    if (!m_refreshToken.isEmpty()) {
        const QUrl url = endpoint(QStringLiteral("/auth/logout"));
        // An unsuitable address skips only the request to the service; the local sign-out still
        // follows.
        if (!VendorOrigin::mayCarrySecrets(url)) {
            Diagnostics::log(authServiceTag,
                             QStringLiteral("server logout failed (signing out locally): %1").arg(insecureAddress()));
        } else {
            QJsonObject body;
            body.insert(QStringLiteral("refreshToken"), m_refreshToken);
            // The local session stays in place until the answer or the time-out, 5 seconds by
            // default. Either result is merely logged.
            const HttpReply reply = co_await postJson(url, body, m_options.logout);
            if (!self)
                co_return;
            if (!reply.answered())
                Diagnostics::log(
                    authServiceTag,
                    QStringLiteral("server logout failed (signing out locally): %1").arg(transportError(reply)));
            else if (reply.status != 200)
                Diagnostics::log(authServiceTag, QStringLiteral("server logout: HTTP %1").arg(reply.status));
        }
    }
    co_await logout();
}

QCoro::Task<void> AuthService::handleSessionExpired()
{
    // Unlike signOut(), this sends nothing to the service.
    Diagnostics::log(authServiceTag, QStringLiteral("Session expired. Terminating session and redirecting to login."));
    co_await logout();
}

QCoro::Task<void> AuthService::adoptLegacyAccessToken(QString token)
{
    QPointer<AuthService> self(this);
    co_await init();
    if (!self)
        co_return;
    // Judged only after init(), because stored tokens are unknown before it. Any token already
    // held wins over the legacy one.
    if (!m_refreshToken.isEmpty() || !m_accessToken.isEmpty() || token.isEmpty())
        co_return;
    m_accessToken = token;
    const QPointer<SecureTokenStore> store(m_tokenStore);
    // writeLegacyToken() catches storage errors itself, so the adopted token stays usable in
    // memory when the write fails.
    const TokenStoreQueue::Work work = [store, token] { return writeLegacyToken(store, token); };
    const QFuture<void> written = m_storeQueue.enqueue(work);
    co_await written;
    if (!self)
        co_return;
    _setStatus(AuthStatus::authenticated);
}

QCoro::Task<QString> AuthService::getValidAccessToken()
{
    QPointer<AuthService> self(this);
    // The stored token counts once it has been read: no renewal just for an early caller.
    co_await init();
    if (!self)
        co_return QString();
    // Expiry is not tested here: a token the service no longer accepts is still returned, and
    // getCurrentUser() deals with that case by renewing on a 401.
    if (!m_accessToken.isEmpty())
        co_return QString(m_accessToken); // a copy: QCoro moves from a returned lvalue
    const bool renewed = co_await refreshTokens();
    if (!self || !renewed)
        co_return QString();
    co_return QString(m_accessToken);
}

QCoro::Task<std::optional<HttpReply>> AuthService::_fetchProfile(QString accessToken)
{
    QPointer<AuthService> self(this);
    const QUrl url = endpoint(QStringLiteral("/users/me"));
    if (!VendorOrigin::mayCarrySecrets(url)) {
        Diagnostics::log(authServiceTag, QStringLiteral("profile fetch failed: %1").arg(insecureAddress()));
        co_return std::nullopt;
    }
    QNetworkRequest request = jsonRequest(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    const HttpReply reply = co_await httpGet(m_http, request, m_options.profile);
    if (!self)
        co_return std::nullopt;
    if (!reply.answered()) {
        Diagnostics::log(authServiceTag, QStringLiteral("profile fetch failed: %1").arg(transportError(reply)));
        co_return std::nullopt;
    }
    // Any HTTP status is passed on, 401 included, so that the caller can tell a refused token from
    // an unreachable service.
    co_return reply;
}

QCoro::Task<std::optional<CloudUserProfile>> AuthService::getCurrentUser(bool forceRefresh)
{
    QPointer<AuthService> self(this);
    // The cached profile is returned without a wait or a request.
    if (m_currentUser && !forceRefresh)
        co_return std::optional<CloudUserProfile>(m_currentUser); // a copy, see above
    co_await init();
    if (!self || m_accessToken.isEmpty())
        co_return std::nullopt;
    quint64 epoch = m_sessionEpoch;
    std::optional<HttpReply> reply = co_await _fetchProfile(m_accessToken);
    if (!self || !reply)
        co_return std::nullopt;
    // A refused access token is renewed and the request repeated once. A second 401 ends at the
    // status check below, so this cannot loop.
    if (reply->status == 401) {
        const bool renewed = co_await refreshTokens();
        if (!self || !renewed)
            co_return std::nullopt;
        // Noted again because the repeated request uses the token held now, which belongs to the
        // current session.
        epoch = m_sessionEpoch;
        reply = co_await _fetchProfile(m_accessToken);
        if (!self || !reply)
            co_return std::nullopt;
    }
    // A 200 that belongs to an earlier session is dropped too, so its profile cannot appear in the
    // one that replaced it.
    if (reply->status != 200 || epoch != m_sessionEpoch)
        co_return std::nullopt;

    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->body, &jsonError);
    QString parseError;
    if (jsonError.error != QJsonParseError::NoError)
        parseError = jsonError.errorString();
    else if (!document.isObject())
        parseError = QStringLiteral("not a JSON object");
    if (parseError.isEmpty()) {
        const QJsonValue data = document.object().value(QStringLiteral("data"));
        // An answer without data means no profile rather than a fault: nothing is logged and the
        // cached profile stays.
        if (data.isNull() || data.isUndefined())
            co_return std::nullopt;
        if (!data.isObject()) {
            parseError = QStringLiteral("\"data\" is not an object");
        } else if (auto profile = CloudUserProfile::fromJson(data.toObject(), &parseError)) {
            m_currentUser = profile;
            // Emitted directly because the status need not change here, and _setStatus() would
            // then stay silent.
            emit changed();
            co_return profile;
        }
    }
    // Reached only when the answer could not be read; the cached profile is kept.
    Diagnostics::log(authServiceTag, QStringLiteral("profile parse failure: %1").arg(parseError));
    co_return std::nullopt;
}

QCoro::Task<std::optional<CloudUserProfile>> AuthService::refreshProfile()
{
    co_return co_await getCurrentUser(true);
}

void AuthService::updateCachedUser(const CloudUserProfile &profile)
{
    // The profile is not compared with the cached one, so listeners are notified even when both
    // are equal.
    m_currentUser = profile;
    emit changed();
}
