#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

enum class AuthStatus { unknown, authenticated, unauthenticated };

// The user's session with the vendor service. This first version knows no tokens
// yet: restoring a session always ends signed out.
class AuthService : public QObject
{
    Q_OBJECT
public:
    static AuthService *instance();

    AuthStatus status() const { return m_status; }
    QCoro::Task<void> restoreSession();

signals:
    // Every change of the status (and later of the cached profile).
    void changed();

protected:
    void setStatus(AuthStatus status);

private:
    AuthService() = default;
    AuthStatus m_status = AuthStatus::unknown;
};
