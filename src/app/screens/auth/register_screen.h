#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/auth/taverin_auth_form.h"

class QLineEdit;
class TaverinAuthButton;
class TaverinAuthErrorBanner;

// Creates an account and signs the new user in at once; like the sign-in screen it
// shows only failures, success is told by the session.
class RegisterScreen : public QWidget
{
    Q_OBJECT
public:
    explicit RegisterScreen(std::function<void()> onSignIn, QWidget *parent = nullptr);

    const std::function<void()> onSignIn;

    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorMessage() const { return _errorMessage; }

    QCoro::Task<void> _submit();

private:
    void refresh();

    TaverinAuthForm m_form;
    QLineEdit *_usernameController = nullptr;
    QLineEdit *_emailController = nullptr;
    QLineEdit *_passwordController = nullptr;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;

    TaverinAuthErrorBanner *m_errorBanner = nullptr;
    TaverinAuthButton *m_button = nullptr;
};
