/*
 * Issues and remembers the session tokens in memory, and handles the header and JSON forms they
 * travel in.
 */
#include "standin_state.h"

#include <QRandomGenerator>

namespace {
QString randomToken(const char *prefix)
{
    // Six 32-bit words, giving 48 hex digits; the refresh route's pattern relies on that length
    // and on the prefix.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(prefix) + QString::fromLatin1(bytes.toHex());
}
} // namespace

QString StandinState::issueAccessToken()
{
    const QString token = randomToken("access-");
    m_access.insert(token, true);
    return token;
}

QString StandinState::issueRefreshToken()
{
    const QString token = randomToken("refresh-");
    m_refresh.insert(token, true);
    return token;
}

QString StandinState::bearer(const QByteArray &authorization)
{
    const QByteArray prefix = "Bearer ";
    // The match is case-sensitive, and another scheme yields an empty token.
    if (!authorization.startsWith(prefix))
        return {};
    return QString::fromLatin1(authorization.mid(prefix.size()).trimmed());
}

QJsonObject StandinState::envelope(const QJsonValue &data, const QString &message)
{
    QJsonObject body{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return body;
}
