#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/auth/taverin_auth_form.h"

class IdleWork;
class QLineEdit;
class TaverinAuthButton;
class TaverinAuthErrorBanner;
class TaverinAuthLink;
class TaverinAuthScaffold;
class TaverinAuthSuccessBanner;
class TaverinAuthTextField;

// Signs an existing user in. Success is told by the session (AuthService changes to
// authenticated and the gate shows the workspace); the screen only shows failures.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    LoginScreen(std::function<void()> onCreateAccount, std::function<void()> onForgotPassword,
                std::optional<QString> initialMessage, QWidget *parent = nullptr);

    const std::function<void()> onCreateAccount;
    const std::function<void()> onForgotPassword;
    const std::optional<QString> initialMessage;

    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    std::optional<QString> successMessage() const { return _successMessage; }

    // Runs one submission to its end (the button and Enter in the password start it).
    QCoro::Task<void> _submit();

private:
    void refresh();
    void startSubmit();

    TaverinAuthForm m_form;
    QLineEdit *_emailController = nullptr;
    QLineEdit *_passwordController = nullptr;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;

    TaverinAuthScaffold *m_scaffold = nullptr;
    TaverinAuthSuccessBanner *m_successBanner = nullptr;
    TaverinAuthErrorBanner *m_errorBanner = nullptr;
    TaverinAuthButton *m_button = nullptr;
    // The fonts' warm-up in idle turns (the first sign-in screen of the process only).
    IdleWork *m_ahead = nullptr;
};
