#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/auth/taverin_auth_form.h"

class QLineEdit;
class TaverinAuthButton;
class TaverinAuthErrorBanner;
class TaverinAuthLink;
class TaverinAuthScaffold;
class TaverinAuthSuccessBanner;
class TaverinAuthTextField;

// Sets a new password with a one-time code sent by e-mail, in two steps on one
// screen: the address, then the code with the new password. A new code can be asked
// for after a cooldown.
class ForgotPasswordScreen : public QWidget
{
    Q_OBJECT
public:
    ForgotPasswordScreen(std::function<void()> onSignIn, std::function<void(QString)> onResetComplete,
                         QWidget *parent = nullptr);

    const std::function<void()> onSignIn;
    const std::function<void(QString)> onResetComplete;

    // Seconds before another code may be requested, and the tick that counts them down.
    int resendCooldownSeconds = 60;
    std::chrono::milliseconds cooldownTick{1000};

    bool codeSent() const { return _codeSent; }
    bool isLoading() const { return _isLoading; }
    int resendCooldown() const { return _resendCooldown; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    std::optional<QString> successMessage() const { return _successMessage; }
    bool cooldownRunning() const { return _cooldownTimer.isActive(); }

    QCoro::Task<void> _requestOtp();
    void _startCooldown();
    QCoro::Task<void> _submitReset();

private:
    void refresh();
    void onCooldownTick();

    TaverinAuthForm m_emailForm;
    TaverinAuthForm m_resetForm;
    QLineEdit *_emailController = nullptr;
    QLineEdit *_codeController = nullptr;
    QLineEdit *_newPasswordController = nullptr;
    QLineEdit *_confirmPasswordController = nullptr;
    bool _codeSent = false;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;
    int _resendCooldown = 0;
    QTimer _cooldownTimer;

    TaverinAuthScaffold *m_scaffold = nullptr;
    TaverinAuthSuccessBanner *m_successBanner = nullptr;
    TaverinAuthErrorBanner *m_errorBanner = nullptr;
    QWidget *m_emailStep = nullptr;
    QWidget *m_resetStep = nullptr;
    TaverinAuthButton *m_sendButton = nullptr;
    TaverinAuthButton *m_resetButton = nullptr;
    TaverinAuthLink *m_resend = nullptr;
    QList<TaverinAuthTextField *> m_resetFields;
};
