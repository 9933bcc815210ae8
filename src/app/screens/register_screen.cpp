/*
 * Shows the account creation form and runs one registration call at a time. Enter in the password
 * field and the button both start _submit(), which checks the fields through m_form, awaits
 * AuthService and stores the result in _errorMessage and _isLoading. refresh() carries these two
 * to the banner and the button, so it has to follow every change of them. There is no success
 * message: when the call succeeds, this screen only stops loading, and moving on is left to its
 * owner.
 */
#include "register_screen.h"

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

RegisterScreen::RegisterScreen(std::function<void()> onSignIn, QWidget *parent)
    : QWidget(parent), onSignIn(std::move(onSignIn))
{
    setObjectName(QStringLiteral("RegisterScreen"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_errorBanner = new TaverinAuthErrorBanner(QString(), content);
    column->addWidget(m_errorBanner);

    using Field = TaverinAuthTextField;
    _usernameController = new QLineEdit;
    _usernameController->setObjectName(QStringLiteral("username"));
    auto *username = new Field(_usernameController, QStringLiteral("Username"),
                               QStringLiteral("e.g. pixelartist7"), QStringLiteral("person_outline"), false,
                               Field::InputKind::text, Field::EnterAction::next, &AuthValidators::username,
                               {}, content);
    column->addWidget(username);
    // Each field is added to m_form as well as to the column; the column only places it, while
    // _submit() relies on m_form to validate it.
    m_form.add(username);

    _emailController = new QLineEdit;
    _emailController->setObjectName(QStringLiteral("email"));
    auto *email = new Field(_emailController, QStringLiteral("Email"), QStringLiteral("you@example.com"),
                            QStringLiteral("mail_outline"), false, Field::InputKind::emailAddress,
                            Field::EnterAction::next, &AuthValidators::email, {}, content);
    column->addWidget(email);
    m_form.add(email);

    _passwordController = new QLineEdit;
    _passwordController->setObjectName(QStringLiteral("password"));
    // The last field ends the chain of Enter keys: the two above it move on with EnterAction::next
    // and have no callback, this one submits.
    auto *password = new Field(_passwordController, QStringLiteral("Password"),
                               QStringLiteral("8+ chars, upper + lower + number"),
                               QStringLiteral("lock_outline"), true, Field::InputKind::text,
                               Field::EnterAction::done, &AuthValidators::registerPassword,
                               [this](QString) { _submit(); }, content);
    column->addWidget(password);
    m_form.add(password);

    // The task returned by _submit() is dropped here. A QCoro task starts at once and runs on
    // without its handle, so nobody sees its exceptions and _submit() has to catch them itself.
    m_button = new TaverinAuthButton(QStringLiteral("Create Account"), false, [this] { _submit(); }, content);
    m_button->setObjectName(QStringLiteral("createAccountButton"));
    column->addWidget(m_button);

    auto *signIn = new TaverinAuthLink(QStringLiteral("Sign in"), [this] {
        if (!_isLoading && this->onSignIn)
            this->onSignIn();
    });
    signIn->setObjectName(QStringLiteral("signInLink"));
    column->addWidget(taverinAuthPromptLine(QStringLiteral("Already have an account? "), signIn, content));

    auto *scaffold = new TaverinAuthScaffold(QStringLiteral("Create your account"),
                                             QStringLiteral("Usernames are alphanumeric, 3–30 characters"),
                                             content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    // Hides the error banner, which was created with an empty text, before the screen is first
    // shown.
    refresh();
}

void RegisterScreen::refresh()
{
    m_errorBanner->setVisible(_errorMessage.has_value());
    m_errorBanner->setMessage(_errorMessage.value_or(QString()));
    m_button->setLoading(_isLoading);
}

QCoro::Task<void> RegisterScreen::_submit()
{
    if (_isLoading)
        co_return;
    // Cleared before validation, so an error from the last call does not stay beside new field
    // errors.
    _errorMessage.reset();
    refresh();
    if (!m_form.validate())
        co_return;
    // Set before the await, with no suspension since the check at the top, so two runs cannot both
    // get past that check.
    _isLoading = true;
    refresh();

    QPointer<RegisterScreen> self(this);
    const QString username = _usernameController->text().trimmed();
    const QString email = _emailController->text().trimmed();
    // The password is taken as typed, since spaces at its ends may belong to it; the user name and
    // e-mail are trimmed.
    const QString password = _passwordController->text();
    // Collected in a local because the members may be gone when the call ends; it is copied to
    // _errorMessage only after the guard has been checked.
    std::optional<QString> failure;
    try {
        co_await AuthService::instance()->registerUser(username, email, password);
    } catch (const AuthException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QStringLiteral("Unexpected error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unexpected error: unknown failure");
    }
    // Nothing of this object may be used before this check, not even refresh().
    if (!self)
        co_return;
    _errorMessage = failure;
    _isLoading = false;
    refresh();
}
