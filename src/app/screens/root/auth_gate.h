#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ReadyThenShow;

#include "services/session/auth_service.h"

// The signed-out views, in this order. (`register` is a C++ keyword.)
enum class AuthView { login, register_, forgotPassword };

// What the gate needs of the session: its status, its change signal and the restore
// call. The default is the installed services record's session; tests give their own.
struct AuthGateSession
{
    QObject *notifier = nullptr; // emits changed()
    std::function<AuthStatus()> status;
    std::function<QCoro::Task<void>()> restoreSession;

    static AuthGateSession fromAuthService();
};

// Decides what the window shows from the session status: a splash while it is not
// known yet, the signed-out views, or the workspace once signed in.
class AuthGate : public QWidget
{
    Q_OBJECT
public:
    enum class Child { splash, home, login, register_, forgotPassword };

    AuthGate(bool isDark, std::function<void()> onToggleTheme, QWidget *parent = nullptr,
             AuthGateSession session = AuthGateSession::fromAuthService());

    bool isDark() const { return m_isDark; }
    // A rebuild by the root view with a new theme flag; handed on to the workspace.
    void setIsDark(bool isDark);

    // The workspace is the current child from the sign-in on; it shows once its frame
    // is ready, the screen before it showing until then.
    Child currentChild() const { return m_current; }
    QWidget *child() const { return m_child; }
    AuthView view() const { return _view; }
    QString loginMessage() const { return _loginMessage; }

private slots:
    void rebuild();

private:
    void moveTo(AuthView view);
    void onResetComplete(const QString &message);
    void replaceChild(Child kind, QWidget *widget);
    // Hides a screen replaced and deletes it later.
    void retire(QWidget *widget);

    // Where the gate builds its screens.
    QWidget *buildSplash();
    QWidget *buildHomeScreen();
    void updateHomeScreen(QWidget *home);
    QWidget *buildLoginScreen();
    QWidget *buildRegisterScreen();
    QWidget *buildForgotPasswordScreen();

    bool m_isDark;
    std::function<void()> m_onToggleTheme;
    AuthGateSession m_session;
    AuthView _view = AuthView::login;
    QString _loginMessage;
    Child m_current = Child::splash;
    QPointer<QWidget> m_child;
    // The screen that shows while the workspace that replaces it is readied.
    QPointer<QWidget> m_leaving;
    ReadyThenShow *m_revealing = nullptr;
};
