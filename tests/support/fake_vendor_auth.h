#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "support/fake_http_server.h"

// The vendor service's account and session routes on a FakeHttpServer, with a demo
// account: "/auth/login", "/auth/register", "/auth/refresh", "/auth/logout",
// "/auth/forgot-password", "/auth/reset-password", "/users/me" and
// "/payments/sync-credits", all under "/ai-api/api/v1".
//
// Tokens are opaque counters ("access-1", "refresh-1", ...). A renewal rotates both
// and retires the refresh token it was given. Tests sign a user in directly with
// issueTokens(), expire access tokens to provoke 401s, and count renewals.
class FakeVendorAuth : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString id;
        QString username;
        QString email;
        QString password;
        int credits = 0;
    };
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
    };

    static inline const QString basePath = QStringLiteral("/ai-api/api/v1");
    static Account demoAccount(); // demo@example.com / "Demo1234"

    // Installs the routes on the server (which must outlive this object) and adds
    // the demo account.
    explicit FakeVendorAuth(FakeHttpServer *server, QObject *parent = nullptr);

    // origin + "/ai-api/api/v1"
    QUrl baseUrl() const;
    // basePath + route, the path the server records.
    static QString path(const QString &route) { return basePath + route; }

    void addAccount(const Account &account);
    std::optional<Account> account(const QString &email) const;

    // A session for the account as a sign-in would give it.
    Tokens issueTokens(const QString &email);
    bool isValidAccessToken(const QString &token) const { return m_access.contains(token); }
    bool isValidRefreshToken(const QString &token) const { return m_refresh.contains(token); }
    // Every access token issued so far answers 401 from now on.
    void expireAccessTokens() { m_access.clear(); }
    void revokeRefreshTokens() { m_refresh.clear(); }

    int refreshCount() const;
    // The code "/auth/forgot-password" sent for the address; the same code every time.
    QString resetCode() const { return m_resetCode; }
    void setResetCode(const QString &code) { m_resetCode = code; }
    // Holds every renewal answer back this long, so concurrent callers surely overlap.
    void setRefreshDelayMs(int delayMs) { m_refreshDelayMs = delayMs; }
    // Credits "/payments/sync-credits" adds on each call.
    void setCreditsPerSync(int credits) { m_creditsPerSync = credits; }

    static QJsonObject profileJson(const Account &account);

private:
    ScriptedResponse login(const RecordedRequest &request);
    ScriptedResponse registerAccount(const RecordedRequest &request);
    ScriptedResponse refresh(const RecordedRequest &request);
    ScriptedResponse logout(const RecordedRequest &request);
    ScriptedResponse forgotPassword(const RecordedRequest &request);
    ScriptedResponse resetPassword(const RecordedRequest &request);
    ScriptedResponse me(const RecordedRequest &request);
    ScriptedResponse syncCredits(const RecordedRequest &request);

    ScriptedResponse sessionAnswer(int status, const QString &email);
    // The account of a valid bearer token, or none.
    std::optional<QString> bearerAccount(const RecordedRequest &request) const;

    FakeHttpServer *m_server;
    QHash<QString, Account> m_accounts; // by e-mail
    QHash<QString, QString> m_access;   // token -> e-mail
    QHash<QString, QString> m_refresh;  // token -> e-mail
    QSet<QString> m_codesSent;          // e-mails that asked for a reset code
    QString m_resetCode = QStringLiteral("123456");
    int m_creditsPerSync = 100;
    int m_refreshDelayMs = 0;
    int m_nextToken = 1;
    int m_nextId = 1;
};
