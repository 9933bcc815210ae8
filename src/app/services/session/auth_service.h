#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/cloud_user_profile.h"
#include "services/net/http_call.h"
#include "services/net/single_flight.h"
#include "services/session/token_store_queue.h"

class QNetworkAccessManager;
class SecureTokenStore;

enum class AuthStatus { unknown, authenticated, unauthenticated };

// The user's session with the vendor service: the access token that authorises
// requests, the refresh token that renews it, the status and the cached profile.
//
// The token load (init) and the renewal (refreshTokens) are single-flight (SingleFlight):
// every caller awaits the one QFuture of the running operation. Only a refused or
// unreadable renewal ends the session; an unreachable service keeps the stored
// tokens. changed() tells listeners about a new status and a newly loaded profile.
//
// The session's requests and the account requests go out only to an https base
// address or to http on a loopback host: they carry passwords and tokens.
class AuthService : public QObject
{
    Q_OBJECT
public:
    // The session's tunables: its request time-outs, which tests shrink.
    struct Options
    {
        std::chrono::milliseconds refresh{25000};
        std::chrono::milliseconds logout{5000};
        std::chrono::milliseconds profile{25000};
        std::chrono::milliseconds account{25000};
        std::chrono::milliseconds credits{15000};
    };

    static inline const QString accessTokenKey = QStringLiteral("taverin.access_token");
    static inline const QString refreshTokenKey = QStringLiteral("taverin.refresh_token");
    static inline const QByteArray deviceLabel = QByteArrayLiteral("macOS app");

    // A session on the given base address (the studio's is on VendorOrigin's, made by the
    // services builder); it owns its token store.
    explicit AuthService(QUrl baseUrl, QObject *parent = nullptr);
    ~AuthService() override;

    AuthStatus status() const { return m_status; }
    const std::optional<CloudUserProfile> &currentUser() const { return m_currentUser; }
    // Empty when there is none.
    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    QUrl baseUrl() const { return m_baseUrl; }
    SecureTokenStore *tokenStore() const { return m_tokenStore; }

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Reads the stored tokens once per run; later calls await that same load.
    QCoro::Task<void> init();
    // The session gate's start-up step. The session is authenticated afterwards
    // exactly when it could be restored.
    QCoro::Task<void> restoreSession();
    // Renews the tokens; concurrent callers share one renewal. True when new
    // tokens were stored.
    QCoro::Task<bool> refreshTokens();
    // The access token, renewed first when there is none; empty when none can be had.
    QCoro::Task<QString> getValidAccessToken();
    // Takes over an access token of an earlier version when no tokens exist.
    QCoro::Task<void> adoptLegacyAccessToken(QString token);
    QCoro::Task<std::optional<CloudUserProfile>> getCurrentUser(bool forceRefresh = false);
    QCoro::Task<std::optional<CloudUserProfile>> refreshProfile();
    // Replaces the cached profile and notifies.
    void updateCachedUser(const CloudUserProfile &profile);
    // Ends the session locally at once: profile and tokens cleared, status
    // unauthenticated. The stored keys are deleted behind it (a stalled keychain can
    // take its whole time-out); later token writes wait for those deletions.
    QCoro::Task<void> logout();
    // Tells the service (at most the logout time-out), then ends the session locally.
    QCoro::Task<void> signOut();
    QCoro::Task<void> handleSessionExpired();

    // Interactive account requests; each fails with AuthException.
    QCoro::Task<CloudUserProfile> login(QString email, QString password);
    // "register" is a C++ keyword.
    QCoro::Task<CloudUserProfile> registerUser(QString username, QString email, QString password);
    // The text to show.
    QCoro::Task<QString> requestPasswordReset(QString email);
    QCoro::Task<QString> resetPassword(QString email, QString code, QString newPassword);
    // The decoded answer, or none; never fails.
    QCoro::Task<std::optional<QJsonObject>> syncGumroadCredits(std::optional<QString> gumroadEmail = std::nullopt);
    // The last sync got no answer, or one that could not be read: credits may have been
    // added or not.
    bool lastCreditSyncLost() const { return m_lastCreditSyncLost; }

    // The user-facing texts of a failed request.
    static QString _errorMessage(const HttpReply &reply);
    static QString _networkMessage(const HttpReply &reply);
    static QString _shortError(const QString &text);

signals:
    // A new status, a newly loaded or replaced profile.
    void changed();

private:
    QCoro::Task<void> _doInit();
    QCoro::Task<bool> _doRefresh();
    QCoro::Task<void> _persistTokens(QString accessToken, QString refreshToken);
    // No value when the service could not be reached (logged).
    QCoro::Task<std::optional<HttpReply>> _fetchProfile(QString accessToken);
    void _setStatus(AuthStatus status);
    QCoro::Task<CloudUserProfile> _handleSessionResponse(HttpReply reply);
    // Sends one account request; a transport failure becomes an AuthException.
    QCoro::Task<HttpReply> sendAccountRequest(QString path, QJsonObject body, bool withDeviceLabel);

    QUrl endpoint(const QString &path) const;
    QNetworkRequest jsonRequest(const QUrl &url) const;
    QCoro::Task<HttpReply> postJson(QUrl url, QJsonObject body, std::chrono::milliseconds deadline,
                                    QByteArray bearer = {});

    QNetworkAccessManager *m_http = nullptr;
    SecureTokenStore *m_tokenStore = nullptr;
    QUrl m_baseUrl;
    AuthStatus m_status = AuthStatus::unknown;
    std::optional<CloudUserProfile> m_currentUser;
    QString m_accessToken;
    QString m_refreshToken;
    // The stored tokens are read once per run; renewals start again after each end.
    SingleFlight<void> m_tokenLoad{SingleFlight<void>::AfterEnd::keepResult};
    SingleFlight<bool> m_renewal;
    // Every write and deletion of the stored tokens, in order.
    TokenStoreQueue m_storeQueue;
    // Bumped whenever the session is replaced (sign-out, sign-in), so an answer that
    // belongs to an earlier session is dropped instead of reviving it.
    quint64 m_sessionEpoch = 0;
    Options m_options;
    bool m_lastCreditSyncLost = false;
};
