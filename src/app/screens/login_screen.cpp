/*
 * Shows the sign-in form and runs one login call at a time. The constructor builds the widgets and
 * ends in refresh(), which copies _successMessage, _errorMessage and _isLoading to the banners and
 * the button. Enter in the password field and the button both go through startSubmit() to
 * _submit(), which clears the messages, validates, awaits AuthService and writes the outcome back
 * to that state. Code that changes one of these three members must call refresh() afterwards, or
 * the screen keeps showing the old values.
 */
#include "login_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

#include "services/auth_exception.h"
#include "services/auth_service.h"
#include "widgets/auth_validators.h"
#include "widgets/taverin_auth_banner.h"
#include "widgets/taverin_auth_button.h"
#include "widgets/taverin_auth_link.h"
#include "widgets/taverin_auth_scaffold.h"
#include "widgets/taverin_auth_text_field.h"

namespace {
const QString sampleEmail = QStringLiteral("you@example.com");
}

// _successMessage is filled through this-> because the parameter of the same name has been moved
// from by then. A message handed in, such as the one after a password reset, shows until the next
// submit clears it.
LoginScreen::LoginScreen(std::function<void()> onCreateAccount,
                         std::function<void()> onForgotPassword,
                         std::optional<QString> initialMessage, QWidget *parent)
    : QWidget(parent), onCreateAccount(std::move(onCreateAccount)),
      onForgotPassword(std::move(onForgotPassword)), initialMessage(std::move(initialMessage)),
      _successMessage(this->initialMessage)
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_successBanner = new TaverinAuthSuccessBanner(QString(), content);
    column->addWidget(m_successBanner);
    m_errorBanner = new TaverinAuthErrorBanner(QString(), content);
    column->addWidget(m_errorBanner);

    _emailController = new QLineEdit;
    _emailController->setObjectName(QStringLiteral("email"));
    auto *email = new TaverinAuthTextField(
        _emailController, QStringLiteral("Email"), sampleEmail, QStringLiteral("mail_outline"), false,
        TaverinAuthTextField::InputKind::emailAddress, TaverinAuthTextField::EnterAction::next,
        &AuthValidators::email, {}, content);
    column->addWidget(email);
    m_form.add(email);

    _passwordController = new QLineEdit;
    _passwordController->setObjectName(QStringLiteral("password"));
    auto *password = new TaverinAuthTextField(
        _passwordController, QStringLiteral("Password"), QStringLiteral("Your password"),
        QStringLiteral("lock_outline"), true, TaverinAuthTextField::InputKind::text,
        TaverinAuthTextField::EnterAction::done, &AuthValidators::loginPassword,
        [this](QString) { startSubmit(); }, content);
    column->addWidget(password);
    m_form.add(password);

    auto *forgot = new TaverinAuthLink(QStringLiteral("Forgot password?"), [this] {
        // The link does nothing while a login runs. The callback is tested first because calling
        // an empty std::function throws.
        if (!_isLoading && this->onForgotPassword)
            this->onForgotPassword();
    }, content);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    column->addWidget(forgot, 0, Qt::AlignRight);

    m_button = new TaverinAuthButton(QStringLiteral("Sign In"), false, [this] { startSubmit(); }, content);
    m_button->setObjectName(QStringLiteral("signInButton"));
    column->addWidget(m_button);

    auto *create = new TaverinAuthLink(QStringLiteral("Create one"), [this] {
        if (!_isLoading && this->onCreateAccount)
            this->onCreateAccount();
    });
    create->setObjectName(QStringLiteral("createAccountLink"));
    column->addWidget(taverinAuthPromptLine(QStringLiteral("Don't have an account? "), create, content));

    m_scaffold = new TaverinAuthScaffold(QStringLiteral("Welcome back"),
                                         QStringLiteral("Sign in to continue to your studio"), content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    refresh();
}

void LoginScreen::refresh()
{
    m_successBanner->setVisible(_successMessage.has_value());
    m_successBanner->setMessage(_successMessage.value_or(QString()));
    m_errorBanner->setVisible(_errorMessage.has_value());
    m_errorBanner->setMessage(_errorMessage.value_or(QString()));
    m_button->setLoading(_isLoading);
}

void LoginScreen::startSubmit()
{
    // Nobody awaits this run; _submit catches everything itself.
    _submit();
}

QCoro::Task<void> LoginScreen::_submit()
{
    // Enter and the button can both lead here while a login is awaited; the second run ends before
    // it touches any state.
    if (_isLoading)
        co_return;
    _errorMessage.reset();
    _successMessage.reset();
    refresh();
    // A form that fails validation returns with _isLoading still false, so the next try is
    // accepted.
    if (!m_form.validate())
        co_return;
    _isLoading = true;
    refresh();

    // The screen can be deleted during the await, as AuthGate does once the session is
    // authenticated. The guard and the copied texts live in the coroutine's frame, so they outlast
    // it.
    QPointer<LoginScreen> self(this);
    const QString email = _emailController->text().trimmed();
    const QString password = _passwordController->text();
    std::optional<QString> failure;
    try {
        co_await AuthService::instance()->login(email, password);
    } catch (const AuthException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        // Other exceptions get a prefix: a what() of "timeout" shows as "Unexpected error:
        // timeout".
        failure = QStringLiteral("Unexpected error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unexpected error: unknown failure");
    }
    if (!self)
        co_return;
    // After a successful login failure is empty, so this leaves the error banner hidden.
    _errorMessage = failure;
    _isLoading = false;
    refresh();
}
