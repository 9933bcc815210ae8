/*
 * Builds the account form and sends it to the auth service through the same submit helper as the
 * sign-in screen. The constructor creates three checked fields, a button and a link back to
 * sign-in. The button and Enter in the password field each start _submit detached. _submit lends
 * its loading flag and error text to taverinAuthSubmit together with refresh, which copies them
 * into the banner and the button.
 */
#include "screens/auth/register_screen.h"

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

// The parameter onSignIn is moved into the member of the same name, so the link's handler further
// down has to read this->onSignIn.
RegisterScreen::RegisterScreen(std::function<void()> onSignIn, QWidget *parent)
    : QWidget(parent), onSignIn(std::move(onSignIn))
{
    setObjectName(QStringLiteral("RegisterScreen"));
    auto *content = new QWidget;
    auto *column = taverinAuthColumn(content);

    m_errorBanner = new TaverinAuthErrorBanner(QString(), content);
    column->addWidget(m_errorBanner);

    using Field = TaverinAuthTextField;
    _usernameController = Field::newController(QStringLiteral("username"));
    auto *username = new Field(_usernameController, QStringLiteral("Username"), QStringLiteral("e.g. pixelartist7"),
                               QStringLiteral("person_outline"), false, Field::InputKind::text,
                               Field::EnterAction::next, &AuthValidators::username, {}, content);
    // Adding the field to m_form is what brings its validator into the check that _submit runs
    // before a request.
    m_form.add(username, column);

    _emailController = Field::newController(QStringLiteral("email"));
    auto *email = new Field(_emailController, QStringLiteral("Email"), QStringLiteral("you@example.com"),
                            QStringLiteral("mail_outline"), false, Field::InputKind::emailAddress,
                            Field::EnterAction::next, &AuthValidators::email, {}, content);
    m_form.add(email, column);

    // As the last field, its Enter action is done and it carries a submit handler; the two fields
    // above use next and pass an empty one.
    _passwordController = Field::newController(QStringLiteral("password"));
    auto *password = new Field(
        _passwordController, QStringLiteral("Password"), QStringLiteral("8+ chars, upper + lower + number"),
        QStringLiteral("lock_outline"), true, Field::InputKind::text, Field::EnterAction::done,
        &AuthValidators::registerPassword,
        [this](QString) { startDetached(_submit(), "RegisterScreen", "Creating an account"); }, content);
    m_form.add(password, column);

    m_button = new TaverinAuthButton(
        QStringLiteral("Create Account"), false,
        [this] { startDetached(_submit(), "RegisterScreen", "Creating an account"); }, content);
    m_button->setObjectName(QStringLiteral("createAccountButton"));
    column->addWidget(m_button);

    // Leaving is blocked while an account is being created, and an empty callback is skipped.
    auto *signIn = new TaverinAuthLink(QStringLiteral("Sign in"), [this] {
        if (!_isLoading && this->onSignIn)
            this->onSignIn();
    });
    signIn->setObjectName(QStringLiteral("signInLink"));
    column->addWidget(taverinAuthPromptLine(QStringLiteral("Already have an account? "), signIn, content));

    auto *scaffold = new TaverinAuthScaffold(QStringLiteral("Create your account"),
                                             QStringLiteral("Usernames are alphanumeric, 3–30 characters"), content,
                                             this);
    taverinAuthFillScreen(this, scaffold);
    refresh();
}

// Needs the banner and the button to exist, which is why the constructor calls it last.
void RegisterScreen::refresh()
{
    m_errorBanner->showMessage(_errorMessage);
    m_button->setLoading(_isLoading);
}

QCoro::Task<void> RegisterScreen::_submit()
{
    // The null pointer stands where the sign-in screen passes its success text; this screen has no
    // such message to clear or show.
    TaverinAuthSubmitState state{_isLoading, _errorMessage, nullptr, [this] { refresh(); }};
    const std::function<bool()> validate = [this] { return m_form.validate(); };
    // The closure holds this for a coroutine that can be suspended, so it is kept in a named local
    // that lives as long as _submit does.
    const std::function<QCoro::Task<std::optional<bool>>()> request = [this]() -> QCoro::Task<std::optional<bool>> {
        const QString username = _usernameController->text().trimmed();
        const QString email = _emailController->text().trimmed();
        // Username and e-mail lose their outer spaces, so " pixelartist7 " is sent as
        // "pixelartist7". The password is left exactly as typed, since a space may belong to it.
        const QString password = _passwordController->text();
        co_await StudioServices::current().authService()->registerUser(username, email, password);
        // Reached when registerUser returns without throwing; the value just marks the request as
        // finished.
        co_return true;
    };
    co_await taverinAuthSubmit<bool>(this, state, validate, request);
}
