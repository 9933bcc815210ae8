#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// What the local stand-ins share: the one demo account of the vendor stand-in and
// the tokens handed out for it. Lives as long as the stand-ins program.
struct DemoAccount
{
    QString id = QStringLiteral("demo-user-1");
    QString email = QStringLiteral("demo@halvex.test");
    QString password = QStringLiteral("halvex-demo");
    QString username = QStringLiteral("demo");
    QString displayName = QStringLiteral("Demo User");
    qint64 credits = 2450;
};

class StandinState
{
public:
    static inline const QString vendorBase = QStringLiteral("/ai-api/api/v1");

    DemoAccount account;
    // Time between two provisioning steps of a rented instance.
    int provisioningStepMs = 1500;

    // New random tokens for the demo account; earlier ones stay valid.
    QString issueAccessToken();
    QString issueRefreshToken();
    bool isAccessToken(const QString &token) const { return m_access.contains(token); }
    bool isRefreshToken(const QString &token) const { return m_refresh.contains(token); }
    void revokeRefreshToken(const QString &token) { m_refresh.remove(token); }

    // The bearer token of an "Authorization" header value, or empty.
    static QString bearer(const QByteArray &authorization);

    // The vendor's answer envelope around a payload.
    static QJsonObject envelope(const QJsonValue &data, const QString &message = QString());

private:
    QHash<QString, bool> m_access;
    QHash<QString, bool> m_refresh;
};
