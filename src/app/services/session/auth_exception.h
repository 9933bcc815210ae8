#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one failure of the interactive account requests: a finished sentence that
// the screens show unchanged.
class AuthException : public std::exception
{
public:
    explicit AuthException(QString message)
        : m_message(std::move(message)), m_what((QStringLiteral("AuthException: ") + m_message).toUtf8())
    {
    }

    const QString &message() const { return m_message; }
    // "AuthException: " followed by the message.
    QString toString() const { return QString::fromUtf8(m_what); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
