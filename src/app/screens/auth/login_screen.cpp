/*
 * Builds the sign-in form and runs one sign-in attempt at a time through the shared submit helper.
 * The constructor wires the fields, button and links. The button and Enter in the password field
 * both reach startSubmit, which starts _submit without waiting for it. _submit hands the loading
 * flag, both messages and refresh to taverinAuthSubmit, along with one function that checks the
 * form and one that calls the auth service. The widgets show state through refresh, so a change to
 * a message or to the loading flag has to be followed by it.
 */
#include "screens/auth/login_screen.h"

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
#include "widgets/common/font_warm_up.h"

namespace {
const QString sampleEmail = QStringLiteral("you@example.com");
}

// The callback parameters share their names with the members and are moved from in this list, so
// the body reads the members through this->. _successMessage copies the member initialMessage,
// which works because initialMessage is declared earlier in the class and so is initialised first.
LoginScreen::LoginScreen(std::function<void()> onCreateAccount, std::function<void()> onForgotPassword,
                         std::optional<QString> initialMessage, QWidget *parent)
    : QWidget(parent), onCreateAccount(std::move(onCreateAccount)), onForgotPassword(std::move(onForgotPassword)),
      initialMessage(std::move(initialMessage)), _successMessage(this->initialMessage)
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto *content = new QWidget;
    auto *column = taverinAuthColumn(content);

    m_successBanner = new TaverinAuthSuccessBanner(QString(), content);
    column->addWidget(m_successBanner);
    m_errorBanner = new TaverinAuthErrorBanner(QString(), content);
    column->addWidget(m_errorBanner);

    _emailController = TaverinAuthTextField::newController(QStringLiteral("email"));
    auto *email = new TaverinAuthTextField(
        _emailController, QStringLiteral("Email"), sampleEmail, QStringLiteral("mail_outline"), false,
        TaverinAuthTextField::InputKind::emailAddress, TaverinAuthTextField::EnterAction::next, &AuthValidators::email,
        {}, content);
    m_form.add(email, column);

    _passwordController = TaverinAuthTextField::newController(QStringLiteral("password"));
    auto *password = new TaverinAuthTextField(
        _passwordController, QStringLiteral("Password"), QStringLiteral("Your password"),
        QStringLiteral("lock_outline"), true, TaverinAuthTextField::InputKind::text,
        TaverinAuthTextField::EnterAction::done, &AuthValidators::loginPassword, [this](QString) { startSubmit(); },
        content);
    m_form.add(password, column);

    // The link does nothing while a sign-in is running, so the user can't leave the screen halfway
    // through a request. An empty callback is skipped too.
    auto *forgot = new TaverinAuthLink(
        QStringLiteral("Forgot password?"),
        [this] {
            if (!_isLoading && this->onForgotPassword)
                this->onForgotPassword();
        },
        content);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    column->addWidget(forgot, 0, Qt::AlignRight);

    m_button = new TaverinAuthButton(
        QStringLiteral("Sign In"), false, [this] { startSubmit(); }, content);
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
    taverinAuthFillScreen(this, m_scaffold);
    refresh();

    // While the user types, the fonts the workspace draws are loaded ahead of the sign-in.
    if (!FontWarmUp::isDone()) {
        m_ahead = new IdleWork(this);
        m_ahead->startAfterFirstPaint(this, [ahead = m_ahead] { ahead->add(FontWarmUp::piece()); });
    }
}

// Copies the state into the banners and the button. It needs all three widgets, so the constructor
// calls it after they are built.
void LoginScreen::refresh()
{
    m_successBanner->showMessage(_successMessage);
    m_errorBanner->showMessage(_errorMessage);
    m_button->setLoading(_isLoading);
}

void LoginScreen::startSubmit()
{
    // Nobody awaits this run; _submit catches everything itself.
    startDetached(_submit(), "LoginScreen", "Signing in");
}

QCoro::Task<void> LoginScreen::_submit()
{
    // Success is told by the session; the gate then replaces this screen.
    TaverinAuthSubmitState state{_isLoading, _errorMessage, &_successMessage, [this] { refresh(); }};
    // The three helpers are named locals because a coroutine keeps its locals until it ends, so
    // they outlive the wait below.
    const std::function<bool()> validate = [this] { return m_form.validate(); };
    // This lambda is itself a coroutine and finds this through its closure, so the closure must
    // live until the request has finished.
    const std::function<QCoro::Task<std::optional<bool>>()> request = [this]() -> QCoro::Task<std::optional<bool>> {
        const QString email = _emailController->text().trimmed();
        const QString password = _passwordController->text();
        co_await StudioServices::current().authService()->login(email, password);
        co_return true;
    };
    co_await taverinAuthSubmit<bool>(this, state, validate, request);
}
