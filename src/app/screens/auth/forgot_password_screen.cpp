/*
 * Resets a password in two steps within one widget: the first asks for a code by e-mail, the
 * second sends the code with a new password. _codeSent selects the step, and refresh() redraws the
 * widgets from that flag, the loading flag, the messages and the cooldown, so code that changes
 * any of these has to see that refresh() follows. Both requests run through taverinAuthSubmit(); a
 * text from the first opens the second step and starts the cooldown, a text from the second goes
 * to onResetComplete.
 */
#include "screens/auth/forgot_password_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>

#include <exception>

#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "widgets/auth/auth_validators.h"
#include "widgets/auth/taverin_auth_banner.h"
#include "widgets/auth/taverin_auth_button.h"
#include "widgets/auth/taverin_auth_column.h"
#include "widgets/auth/taverin_auth_submit.h"
#include "widgets/auth/taverin_auth_link.h"
#include "widgets/auth/taverin_auth_scaffold.h"
#include "widgets/auth/taverin_auth_text_field.h"

namespace {
using Field = TaverinAuthTextField;
} // namespace

// Builds both steps once and leaves it to refresh() to show one of them, so typed text survives a
// change of step. Either callback may be empty; each is tested before it is called.
ForgotPasswordScreen::ForgotPasswordScreen(std::function<void()> onSignIn, std::function<void(QString)> onResetComplete,
                                           QWidget *parent)
    : QWidget(parent), onSignIn(std::move(onSignIn)), onResetComplete(std::move(onResetComplete))
{
    setObjectName(QStringLiteral("ForgotPasswordScreen"));
    // The timer repeats until onCooldownTick() stops it.
    _cooldownTimer.setSingleShot(false);
    connect(&_cooldownTimer, &QTimer::timeout, this, &ForgotPasswordScreen::onCooldownTick);

    auto *content = new QWidget;
    auto *column = taverinAuthColumn(content);
    // The banners sit above both steps, so a message stays in view when the step changes.
    m_successBanner = new TaverinAuthSuccessBanner(QString(), content);
    column->addWidget(m_successBanner);
    m_errorBanner = new TaverinAuthErrorBanner(QString(), content);
    column->addWidget(m_errorBanner);

    // E-mail step.
    m_emailStep = new QWidget(content);
    auto *emailColumn = taverinAuthColumn(m_emailStep);
    _emailController = Field::newController(QStringLiteral("email"));
    auto *email = new Field(
        _emailController, QStringLiteral("Email"), QStringLiteral("you@example.com"), QStringLiteral("mail_outline"),
        false, Field::InputKind::emailAddress, Field::EnterAction::next, &AuthValidators::email,
        [this](QString) { startDetached(_requestOtp(), "ForgotPasswordScreen", "Requesting a reset code"); },
        m_emailStep);
    m_emailForm.add(email, emailColumn);
    m_sendButton = new TaverinAuthButton(
        QStringLiteral("Send Reset Code"), false,
        [this] { startDetached(_requestOtp(), "ForgotPasswordScreen", "Requesting a reset code"); }, m_emailStep);
    m_sendButton->setObjectName(QStringLiteral("sendCodeButton"));
    emailColumn->addWidget(m_sendButton);
    column->addWidget(m_emailStep);

    // Reset step.
    m_resetStep = new QWidget(content);
    auto *resetColumn = taverinAuthColumn(m_resetStep);
    _codeController = Field::newController(QStringLiteral("code"));
    auto *code = new Field(_codeController, QStringLiteral("6-Digit Verification Code"), QStringLiteral("e.g. 123456"),
                           QStringLiteral("pin"), false, Field::InputKind::number, Field::EnterAction::next,
                           &AuthValidators::otpCode, {}, m_resetStep);
    _newPasswordController = Field::newController(QStringLiteral("newPassword"));
    auto *newPassword = new Field(_newPasswordController, QStringLiteral("New Password"),
                                  QStringLiteral("8+ chars, upper + lower + number"), QStringLiteral("lock_outline"),
                                  true, Field::InputKind::text, Field::EnterAction::next,
                                  &AuthValidators::registerPassword, {}, m_resetStep);
    _confirmPasswordController = Field::newController(QStringLiteral("confirmPassword"));
    auto *confirm = new Field(
        _confirmPasswordController, QStringLiteral("Confirm New Password"),
        QStringLiteral("Re-enter your new password"), QStringLiteral("lock_outline"), true, Field::InputKind::text,
        Field::EnterAction::done,
        [this](const std::optional<QString> &text) -> std::optional<QString> {
            // Compares with the new password as it stands when the check runs, without trimming,
            // just as _submitReset() sends it. "Abcdefg1" against "Abcdefg1 " is therefore a
            // mismatch.
            const QString value = text.value_or(QString());
            if (value.isEmpty())
                return QStringLiteral("Please confirm your password");
            if (value != _newPasswordController->text())
                return QStringLiteral("Passwords do not match");
            return std::nullopt;
        },
        [this](QString) { startDetached(_submitReset(), "ForgotPasswordScreen", "Resetting the password"); },
        m_resetStep);
    // Kept as a list so that refresh() can mask the fields again; the order is also the order in
    // which they are added to the form.
    m_resetFields = {code, newPassword, confirm};
    for (Field *field : std::as_const(m_resetFields))
        m_resetForm.add(field, resetColumn);

    auto *row = new QWidget(m_resetStep);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto *changeEmail = new TaverinAuthLink(
        QStringLiteral("Change email"),
        [this] {
            // A code request still under way would set _codeSent when it finishes and pull the
            // user back to the reset step.
            if (_isLoading)
                return;
            // Only the step and the messages are reset; the typed address stays for editing, and
            // the cooldown keeps its count.
            _codeSent = false;
            _errorMessage.reset();
            _successMessage.reset();
            refresh();
        },
        row);
    changeEmail->setObjectName(QStringLiteral("changeEmailLink"));
    rowLayout->addWidget(changeEmail);
    rowLayout->addStretch(1);
    m_resend = new TaverinAuthLink(
        QStringLiteral("Resend code"),
        [this] {
            // Tests the same condition that refresh() uses to enable the link.
            if (!_isLoading && _resendCooldown <= 0)
                startDetached(_requestOtp(), "ForgotPasswordScreen", "Requesting a reset code");
        },
        row);
    m_resend->setObjectName(QStringLiteral("resendLink"));
    rowLayout->addWidget(m_resend);
    resetColumn->addWidget(row);

    m_resetButton = new TaverinAuthButton(
        QStringLiteral("Reset Password"), false,
        [this] { startDetached(_submitReset(), "ForgotPasswordScreen", "Resetting the password"); }, m_resetStep);
    m_resetButton->setObjectName(QStringLiteral("resetPasswordButton"));
    resetColumn->addWidget(m_resetButton);
    column->addWidget(m_resetStep);

    auto *signIn = new TaverinAuthLink(QStringLiteral("Sign in"), [this] {
        // Written with this-> because the bare name would mean the constructor's parameter, which
        // has already been moved from.
        if (!_isLoading && this->onSignIn)
            this->onSignIn();
    });
    signIn->setObjectName(QStringLiteral("signInLink"));
    column->addWidget(taverinAuthPromptLine(QStringLiteral("Remember your password? "), signIn, content));

    m_scaffold = new TaverinAuthScaffold(QString(), QString(), content, this);
    taverinAuthFillScreen(this, m_scaffold);
    // Comes last because refresh() uses the scaffold, the banners, both steps and their buttons,
    // which must all exist by then.
    refresh();
}

// Brings the widgets in line with the state and may be called at any time after construction.
// Masking and focus change only when a step newly appears, so the refresh on each cooldown tick
// does not take the focus from the field being typed in.
void ForgotPasswordScreen::refresh()
{
    // Asks whether the step itself is hidden; isVisible() would also be false while a parent is
    // not shown. This and emailShown must be read before the setVisible() calls, or the change of
    // step would go unnoticed.
    const bool resetShown = !m_resetStep->isHidden();
    if (_codeSent && !resetShown) {
        // The reset step shown anew: its secret fields start masked.
        for (Field *field : std::as_const(m_resetFields))
            field->resetObscured();
    }
    const bool emailShown = !m_emailStep->isHidden();
    m_emailStep->setVisible(!_codeSent);
    m_resetStep->setVisible(_codeSent);
    // The field to type in next has the focus once its step shows.
    if (_codeSent && !resetShown)
        _codeController->setFocus(Qt::OtherFocusReason);
    else if (!_codeSent && !emailShown)
        _emailController->setFocus(Qt::OtherFocusReason);
    if (_codeSent) {
        m_scaffold->setTitle(QStringLiteral("Enter reset code"));
        m_scaffold->setSubtitle(QStringLiteral("Enter the 6-digit code sent to ") + _emailController->text().trimmed());
    } else {
        m_scaffold->setTitle(QStringLiteral("Reset password"));
        m_scaffold->setSubtitle(QStringLiteral("Enter your email to receive a password reset code"));
    }
    m_successBanner->showMessage(_successMessage);
    m_errorBanner->showMessage(_errorMessage);
    m_sendButton->setLoading(_isLoading);
    m_resetButton->setLoading(_isLoading);

    // With 12 seconds left the link reads "Resend in 12s", muted and disabled. At 0 it reads
    // "Resend code", but stays disabled while a request is loading.
    const bool canResend = !_isLoading && _resendCooldown <= 0;
    m_resend->setText(_resendCooldown < 1 ? QStringLiteral("Resend code")
                                          : QStringLiteral("Resend in %1s").arg(_resendCooldown));
    m_resend->setMuted(_resendCooldown >= 1);
    m_resend->setEnabled(canResend);
}

// Serves the send button, Enter in the e-mail field and the resend link. The text the service
// returns becomes the success message.
QCoro::Task<void> ForgotPasswordScreen::_requestOtp()
{
    // The screen can be destroyed while the request is awaited; the pointer then turns null, and
    // no member may be touched.
    QPointer<ForgotPasswordScreen> self(this);
    TaverinAuthSubmitState state{_isLoading, _errorMessage, &_successMessage, [this] { refresh(); }};
    // In the reset step the address already passed when the first code was asked for.
    const std::function<bool()> validate = [this] { return _codeSent || m_emailForm.validate(); };
    // Kept in a named local because a coroutine lambda reads its captures from the lambda object,
    // which has to live until the request is done.
    const std::function<QCoro::Task<std::optional<QString>>()> request =
        [this]() -> QCoro::Task<std::optional<QString>> {
        const QString email = _emailController->text().trimmed();
        co_return co_await StudioServices::current().authService()->requestPasswordReset(email);
    };
    const std::optional<QString> sent = co_await taverinAuthSubmit<QString>(this, state, validate, request);
    if (!self || !sent)
        co_return;
    // Set before _startCooldown(), whose refresh() then shows the reset step, the message and the
    // countdown together.
    _codeSent = true;
    _successMessage = sent;
    _startCooldown();
}

// Starts the count from its full length, also after a resend.
void ForgotPasswordScreen::_startCooldown()
{
    _resendCooldown = resendCooldownSeconds;
    _cooldownTimer.stop();
    _cooldownTimer.start(cooldownTick);
    refresh();
}

// Counts down one per tick: from 2 the first tick leaves 1, and the second stops the timer and
// sets 0, which enables the resend link unless a request is loading.
void ForgotPasswordScreen::onCooldownTick()
{
    if (_resendCooldown > 1) {
        --_resendCooldown;
    } else {
        _cooldownTimer.stop();
        _resendCooldown = 0;
    }
    refresh();
}

// Sends the address from the hidden e-mail step together with the code and the new password.
// Without a confirmation the screen stays on the reset step.
QCoro::Task<void> ForgotPasswordScreen::_submitReset()
{
    QPointer<ForgotPasswordScreen> self(this);
    TaverinAuthSubmitState state{_isLoading, _errorMessage, &_successMessage, [this] { refresh(); }};
    const std::function<bool()> validate = [this] { return m_resetForm.validate(); };
    const std::function<QCoro::Task<std::optional<QString>>()> request =
        [this]() -> QCoro::Task<std::optional<QString>> {
        const QString email = _emailController->text().trimmed();
        const QString code = _codeController->text().trimmed();
        // Not trimmed, unlike the address and the code, since spaces can be part of a password.
        const QString newPassword = _newPasswordController->text();
        co_return co_await StudioServices::current().authService()->resetPassword(email, code, newPassword);
    };
    const std::optional<QString> confirmation = co_await taverinAuthSubmit<QString>(this, state, validate, request);
    // The gate may replace this screen from inside the callback.
    if (self && confirmation && onResetComplete)
        onResetComplete(*confirmation);
}
