#include "screens/root/auth_gate.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/auth/register_screen.h"
#include "services/net/start_detached.h"
#include "theme/accent_gradient.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/idle_work.h"
#include "widgets/common/material_icons.h"
#include "services/studio_services.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/ready_then_show.h"

namespace {

// The app badge: a rounded square with a red gradient and the sparkle icon.
class SplashBadge : public QWidget
{
public:
    explicit SplashBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(46, 46);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MaterialIcons::label(QStringLiteral("auto_awesome"), 24, this, QStringLiteral("on-accent")),
                          0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        fillAccentGradient(painter, QRectF(rect()), 14);
    }
};

// Shown while the session status is not known yet.
class AuthSplash : public QWidget
{
public:
    explicit AuthSplash(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("AuthSplash"));
        auto *outer = new QVBoxLayout(this);
        outer->addStretch(1);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(new SplashBadge(this), 0, Qt::AlignHCenter);
        column->addSpacing(18);
        auto *name = plainLabel(QStringLiteral("Halvex AI"),
                                {.font = TextRole::splashBrand, .role = "chrome-title", .wrap = false, .parent = this});
        column->addWidget(name, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto *spinner = new CircularProgressIndicator(this);
        spinner->setFixedSize(22, 22);
        spinner->setStrokeWidth(2.4);
        spinner->setColorRole(ColorRole::accent);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        outer->addLayout(column);
        outer->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeColor(ColorRole::chrome)); }
};

} // namespace

AuthGateSession AuthGateSession::fromAuthService()
{
    AuthService *service = StudioServices::current().authService();
    return {service, [service] { return service->status(); }, [service] { return service->restoreSession(); }};
}

AuthGate::AuthGate(bool isDark, std::function<void()> onToggleTheme, QWidget *parent, AuthGateSession session)
    : QWidget(parent), m_isDark(isDark), m_onToggleTheme(std::move(onToggleTheme)), m_session(std::move(session))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_revealing = new ReadyThenShow(this);
    if (m_session.notifier)
        connect(m_session.notifier, SIGNAL(changed()), this, SLOT(rebuild()));
    rebuild();

    // Restore once, without waiting: the status change rebuilds the gate. Nobody awaits
    // this task, so nothing may escape it.
    if (m_session.restoreSession) {
        startDetached(
            [](std::function<QCoro::Task<void>()> restore) -> QCoro::Task<void> {
                try {
                    co_await restore();
                } catch (...) {
                }
            }(m_session.restoreSession),
            "AuthGate", "Restoring the session");
    }
}

void AuthGate::setIsDark(bool isDark)
{
    m_isDark = isDark;
    rebuild();
}

void AuthGate::moveTo(AuthView view)
{
    _view = view;
    // Opening registration or the reset clears the message; back to login keeps it.
    if (view != AuthView::login)
        _loginMessage = QString();
    rebuild();
}

void AuthGate::onResetComplete(const QString &message)
{
    _view = AuthView::login;
    _loginMessage = message;
    rebuild();
}

void AuthGate::rebuild()
{
    const AuthStatus status = m_session.status ? m_session.status() : AuthStatus::unknown;
    Child wanted = Child::splash;
    if (status == AuthStatus::authenticated) {
        wanted = Child::home;
    } else if (status == AuthStatus::unauthenticated) {
        switch (_view) {
        case AuthView::login:
            wanted = Child::login;
            break;
        case AuthView::register_:
            wanted = Child::register_;
            break;
        case AuthView::forgotPassword:
            wanted = Child::forgotPassword;
            break;
        }
    }

    // The same child stays: its state (a typed e-mail, the workspace) must survive
    // notifications that change nothing it shows.
    if (m_child && wanted == m_current) {
        if (wanted == Child::home)
            updateHomeScreen(m_child);
        return;
    }
    switch (wanted) {
    case Child::splash:
        replaceChild(wanted, buildSplash());
        break;
    case Child::home:
        replaceChild(wanted, buildHomeScreen());
        break;
    case Child::login:
        replaceChild(wanted, buildLoginScreen());
        break;
    case Child::register_:
        replaceChild(wanted, buildRegisterScreen());
        break;
    case Child::forgotPassword:
        replaceChild(wanted, buildForgotPasswordScreen());
        break;
    }
}

void AuthGate::replaceChild(Child kind, QWidget *widget)
{
    // A workspace still readied behind the screen that showed goes with that screen.
    m_revealing->cancel();
    retire(std::exchange(m_leaving, nullptr));
    QWidget *shown = std::exchange(m_child, widget);
    m_current = kind;
    if (kind == Child::home && shown && shown->isVisible()) {
        // The workspace's frame is made hidden in this event; its polish (the process's
        // first use of its styles) and its layout follow in turns of their own while the
        // screen that showed stays (its button still turning), and the two trade places in
        // one turn once it is ready.
        m_leaving = shown;
        widget->setGeometry(rect());
        const QPointer<QWidget> home(widget);
        m_revealing->start(
            IdleWork::inOrder({IdleWork::polishing(home), IdleWork::layingOut(home), IdleWork::polishing(home)}),
            [this] {
                retire(std::exchange(m_leaving, nullptr));
                if (!m_child)
                    return;
                layout()->addWidget(m_child);
                m_child->show();
            });
        return;
    }
    retire(shown);
    layout()->addWidget(widget);
    widget->show();
}

void AuthGate::retire(QWidget *widget)
{
    if (!widget)
        return;
    // Later: the old screen may be the one whose callback brought us here.
    widget->hide();
    widget->deleteLater();
}

// The screens. Each builder names one screen class; swapping a stand-in for the real
// screen changes only the class named here.

QWidget *AuthGate::buildSplash()
{
    return new AuthSplash(this);
}

QWidget *AuthGate::buildHomeScreen()
{
    // In parts: the answer to a sign-in shows the workspace in its next frame.
    return new HomeScreen(m_isDark, m_onToggleTheme, this, StudioServices::current(), HomeScreen::Build::inParts);
}

void AuthGate::updateHomeScreen(QWidget *home)
{
    static_cast<HomeScreen *>(home)->setIsDark(m_isDark);
}

QWidget *AuthGate::buildLoginScreen()
{
    QPointer<AuthGate> self(this);
    return new LoginScreen(
        [self] {
            if (self)
                self->moveTo(AuthView::register_);
        },
        [self] {
            if (self)
                self->moveTo(AuthView::forgotPassword);
        },
        _loginMessage.isNull() ? std::nullopt : std::optional<QString>(_loginMessage), this);
}

QWidget *AuthGate::buildRegisterScreen()
{
    QPointer<AuthGate> self(this);
    return new RegisterScreen(
        [self] {
            if (self)
                self->moveTo(AuthView::login);
        },
        this);
}

QWidget *AuthGate::buildForgotPasswordScreen()
{
    QPointer<AuthGate> self(this);
    return new ForgotPasswordScreen(
        [self] {
            if (self)
                self->moveTo(AuthView::login);
        },
        [self](QString message) {
            if (self)
                self->onResetComplete(message);
        },
        this);
}
