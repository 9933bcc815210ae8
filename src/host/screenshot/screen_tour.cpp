// Drives the real studio to a named screen in a theme and takes the picture users get.
#include "host/screenshot/screen_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QToolButton>

#include <functional>

#include <QCoro/QCoroTimer>

#include "host/ns_application_main.h"
#include "host/screenshot/session_hold.h"
#include "host/screenshot/standin_run.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/root/auth_gate.h"
#include "screens/root/downloads_only_window.h"
#include "screens/root/velmora_app.h"
#include "theme/theme_transition.h"
#include "widgets/common/app_toast.h"

namespace ScreenTour {

namespace {

using namespace std::chrono_literals;

// What the vendor answers to a completed reset; the sign-in screen shows it in green.
const QString resetConfirmation = QStringLiteral("Password reset successfully.");
const QString toastText = QStringLiteral("The model \"SDXL Base 1.0\" is not downloaded. "
                                         "Please download it first or connect to Cloud GPU.");

using Condition = std::function<bool()>;

// Lets the event loop run until `ready` holds, or the limit passes (then false).
// With GCC 12, name the condition before the co_await: a lambda or std::function
// temporary of a co_await expression is destroyed twice (and the QPointer it holds
// with it).
QCoro::Task<bool> until(const Condition &ready, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limit.count())
            co_return ready();
        co_await QCoro::sleepFor(10ms);
    }
    co_return true;
}

// Presses a link or button of a screen by its object name, as a user can: only when
// it is shown and enabled.
QString press(QWidget *screen, const QString &objectName)
{
    auto *button = screen ? screen->findChild<QAbstractButton *>(objectName) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled())
        return QStringLiteral("no \"%1\" to press on the screen shown").arg(objectName);
    button->click();
    return {};
}

// The application's look as a process starts, kept from the first visit: each visit
// leaves it so, and the next one starts as a new process of the studio would (a theme
// the last visit applied would otherwise hide faults of the first start).
struct FreshLook
{
    QPalette palette;
    QString styleSheet;
    QFont font;
};

const FreshLook &freshLook()
{
    static const FreshLook look{QApplication::palette(), qApp->styleSheet(), QApplication::font()};
    return look;
}

// The local stand-ins for the signed-in screens: started by the first such visit of a
// process and stopped when the application goes.
StandinRun *standins()
{
    static StandinRun *run = nullptr;
    if (!run) {
        run = new StandinRun;
        qAddPostRoutine([] {
            delete run;
            run = nullptr;
        });
    }
    return run;
}

bool toastIsIn()
{
    QWidget *toast = AppToast::current();
    if (!toast || !toast->isVisible())
        return false;
    auto *card = toast->findChild<QWidget *>(QStringLiteral("toastCard"));
    auto *fade = card ? qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect()) : nullptr;
    return fade && fade->opacity() >= 1.0;
}

} // namespace

const QList<Screen> &screens()
{
    static const QList<Screen> table{
        {QStringLiteral("splash"), QStringLiteral("the session gate while the session is not known yet "
                                                  "(the keychain held unanswered)")},
        {QStringLiteral("signed-out"), QStringLiteral("the session gate signed out (the sign-in view)")},
        {QStringLiteral("login"), QStringLiteral("the sign-in screen with the green banner of a completed reset")},
        {QStringLiteral("register"), QStringLiteral("the registration screen (\"Create one\" on the sign-in screen)")},
        {QStringLiteral("forgot-password"),
         QStringLiteral("the password reset screen, e-mail step (\"Forgot password?\" on the sign-in screen)")},
        {QStringLiteral("downloads"), QStringLiteral("the downloads-only window (DIRECT_SCREEN=downloads)")},
        {QStringLiteral("toast"), QStringLiteral("an error toast with a long message over the signed-out view")},
        // Signed in from here on: the session is process-wide, so these come last.
        {QStringLiteral("workspace"),
         QStringLiteral("the workspace after signing in with the stand-ins' demo account"), true},
    };
    return table;
}

namespace {
const Screen *screenNamed(const QString &name)
{
    for (const Screen &screen : screens()) {
        if (screen.name == name)
            return &screen;
    }
    return nullptr;
}
} // namespace

bool knows(const QString &name)
{
    return screenNamed(name) != nullptr;
}

QString themeName(Theme theme)
{
    return theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

Visit::Visit()
{
    if (qEnvironmentVariableIsSet("DIRECT_SCREEN"))
        m_directScreen = qgetenv("DIRECT_SCREEN");
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        freshLook();
}

Visit::~Visit()
{
    AppToast::dismiss();
    m_interface.reset();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const FreshLook &look = freshLook();
        qApp->setStyleSheet(look.styleSheet);
        QApplication::setPalette(look.palette);
        QApplication::setFont(look.font);
    }
    if (m_directScreen)
        qputenv("DIRECT_SCREEN", *m_directScreen);
    else
        qunsetenv("DIRECT_SCREEN");
}

QWidget *Visit::window() const
{
    return m_interface ? m_interface->window.get() : nullptr;
}

VelmoraApp *Visit::app() const
{
    return window() ? window()->findChild<VelmoraApp *>() : nullptr;
}

QCoro::Task<QString> Visit::open(QString screen, Theme theme)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        co_return QStringLiteral("no widget application runs");
    if (!knows(screen))
        co_return QStringLiteral("no screen is called \"%1\"").arg(screen);
    if (m_interface)
        co_return QStringLiteral("the studio is open already");

    // The same routing as Halvex: the downloads-only window, or the session gate.
    if (screen == QLatin1String("downloads"))
        qputenv("DIRECT_SCREEN", "downloads");
    else
        qunsetenv("DIRECT_SCREEN");

    // The session service takes the vendor's address once per process, at its first
    // use: the stand-ins start with the first visit, whatever screen it is for.
    if (!standins()->isRunning()) {
        if (const QString failure = standins()->start(); !failure.isEmpty())
            co_return failure;
    }

    m_interface = NSApplicationLoad(*application);
    if (screen == QLatin1String("splash"))
        SessionHold::instance()->hold();
    else
        SessionHold::instance()->release();
    m_interface->window->show(); // its first showing runs the app's entry point

    const Condition started = [this] { return app() != nullptr; };
    if (!co_await until(started, stepLimit))
        co_return QStringLiteral("the root view did not appear");
    QString failure = co_await drive(screen);
    if (failure.isEmpty() && theme == Theme::light)
        failure = co_await toggleTheme();
    if (!failure.isEmpty())
        co_return failure;

    // Late deletions (a replaced screen) and layouts settle before the picture.
    co_await QCoro::sleepFor(20ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    co_return QString();
}

QCoro::Task<QString> Visit::drive(QString screen)
{
    QPointer<VelmoraApp> root = app();
    if (screen == QLatin1String("downloads")) {
        const Condition downloadsShown = [root] {
            auto *window = root ? qobject_cast<DownloadsOnlyWindow *>(root->home()) : nullptr;
            return window && window->downloadsScreen() && window->downloadsScreen()->isVisible();
        };
        const bool shown = co_await until(downloadsShown, stepLimit);
        co_return shown ? QString() : QStringLiteral("the downloads-only window did not appear");
    }

    QPointer<AuthGate> gate = root ? qobject_cast<AuthGate *>(root->home()) : nullptr;
    if (!gate)
        co_return QStringLiteral("the session gate is not shown");
    auto shows = [gate](AuthGate::Child child) -> Condition {
        return [gate, child] { return gate && gate->currentChild() == child && gate->child(); };
    };
    if (screen == QLatin1String("splash")) {
        if (shows(AuthGate::Child::splash)())
            co_return QString();
        co_return QStringLiteral("the session is known already in this process: the splash shows only "
                                 "until the first restore of a process ends");
    }

    if (screenNamed(screen)->signedIn) {
        if (QString failure = co_await signIn(); !failure.isEmpty())
            co_return failure;
        co_return co_await driveWorkspace(screen);
    }

    const Condition signedOut = shows(AuthGate::Child::login);
    if (!co_await until(signedOut, stepLimit))
        co_return QStringLiteral("the sign-in screen did not appear (signed out)");
    if (screen == QLatin1String("signed-out"))
        co_return QString();
    if (screen == QLatin1String("toast")) {
        AppToast::showError(root, toastText);
        const Condition toastShown = toastIsIn;
        co_return co_await until(toastShown, stepLimit) ? QString()
                                                        : QStringLiteral("the toast did not come in");
    }
    if (screen == QLatin1String("register")) {
        if (QString failure = press(gate->child(), QStringLiteral("createAccountLink")); !failure.isEmpty())
            co_return failure;
        const Condition registering = shows(AuthGate::Child::register_);
        co_return co_await until(registering, stepLimit)
            ? QString()
            : QStringLiteral("the registration screen did not appear");
    }

    // "forgot-password" and "login" go through the reset screen.
    if (QString failure = press(gate->child(), QStringLiteral("forgotPasswordLink")); !failure.isEmpty())
        co_return failure;
    const Condition resetting = shows(AuthGate::Child::forgotPassword);
    if (!co_await until(resetting, stepLimit))
        co_return QStringLiteral("the password reset screen did not appear");
    if (screen == QLatin1String("forgot-password"))
        co_return QString();

    // No vendor answers here, so the reset cannot complete: the screen is told what it
    // is told when the vendor accepts the new password, through its own callback.
    auto *reset = qobject_cast<ForgotPasswordScreen *>(gate->child());
    if (!reset || !reset->onResetComplete)
        co_return QStringLiteral("the password reset screen has no completion to report");
    reset->onResetComplete(resetConfirmation);
    const Condition bannerShown = [gate, signedOut] {
        auto *login = gate ? qobject_cast<LoginScreen *>(gate->child()) : nullptr;
        return signedOut() && login && login->successMessage() == std::optional<QString>(resetConfirmation);
    };
    const bool banner = co_await until(bannerShown, stepLimit);
    co_return banner ? QString() : QStringLiteral("the sign-in screen with the reset banner did not appear");
}

QCoro::Task<QString> Visit::signIn()
{
    QPointer<AuthGate> gate = app() ? qobject_cast<AuthGate *>(app()->home()) : nullptr;
    const Condition known = [gate] {
        return gate && gate->child() && (gate->currentChild() == AuthGate::Child::home
                                         || gate->currentChild() == AuthGate::Child::login);
    };
    if (!co_await until(known, stepLimit))
        co_return QStringLiteral("the session gate did not settle");
    // The session is process-wide: a later visit of the same process finds it signed in.
    if (gate->currentChild() == AuthGate::Child::login) {
        QWidget *login = gate->child();
        auto *email = login->findChild<QLineEdit *>(QStringLiteral("email"));
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("password"));
        if (!email || !password)
            co_return QStringLiteral("the sign-in screen has no e-mail and password fields");
        email->setText(StandinRun::demoEmail);
        password->setText(StandinRun::demoPassword);
        if (QString failure = press(login, QStringLiteral("signInButton")); !failure.isEmpty())
            co_return failure;
    }
    const Condition home = [gate] {
        return gate && gate->currentChild() == AuthGate::Child::home && gate->child() && gate->child()->isVisible();
    };
    co_return co_await until(home, stepLimit) ? QString() : QStringLiteral("the workspace did not appear after sign-in");
}

QCoro::Task<QString> Visit::driveWorkspace(QString screen)
{
    QPointer<AuthGate> gate = app() ? qobject_cast<AuthGate *>(app()->home()) : nullptr;
    QPointer<HomeScreen> home = gate ? qobject_cast<HomeScreen *>(gate->child()) : nullptr;
    if (!home)
        co_return QStringLiteral("the workspace is not a HomeScreen");
    const Condition loaded = [home] {
        return home && home->isVisible() && !home->controller()->isLoading() && home->controller()->currentProject()
               && home->controller()->engineOnline();
    };
    if (!co_await until(loaded, stepLimit))
        co_return QStringLiteral("the workspace did not finish loading");
    if (screen == QLatin1String("workspace"))
        co_return QString();
    co_return QStringLiteral("no drive to \"%1\" in the workspace").arg(screen);
}

QCoro::Task<QString> Visit::toggleTheme()
{
    QPointer<VelmoraApp> root = app();
    if (!root)
        co_return QStringLiteral("the root view is gone");
    // The top bar's toggle where the screen has one, else the handler it calls.
    QToolButton *toggle = nullptr;
    for (QToolButton *button : root->findChildren<QToolButton *>(QStringLiteral("themeToggle"))) {
        if (button->isVisible() && button->isEnabled())
            toggle = button;
    }
    if (toggle)
        toggle->click();
    else
        root->_toggleTheme();
    if (root->themeMode() != ThemeMode::light)
        co_return QStringLiteral("the theme did not switch to light");
    const Condition transitionEnded = [root] { return root && !root->themeTransition()->isRunning(); };
    const bool done = co_await until(transitionEnded, stepLimit);
    co_return done ? QString() : QStringLiteral("the theme transition did not end");
}

QList<QWidget *> Visit::windows() const
{
    QList<QWidget *> list;
    QWidget *main = window();
    if (!main)
        return list;
    list.append(main);
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != main && other->isVisible() && other->windowType() == Qt::Tool)
            list.append(other);
    }
    return list;
}

QPoint Visit::placeInPicture(const QWidget *window) const
{
    QWidget *main = this->window();
    return main ? window->geometry().topLeft() - main->geometry().topLeft() : QPoint();
}

QImage Visit::capture() const
{
    const QList<QWidget *> shown = windows();
    if (shown.isEmpty())
        return {};
    QImage image = shown.first()->grab().toImage();
    QPainter painter(&image);
    for (QWidget *tool : shown.mid(1))
        painter.drawImage(placeInPicture(tool), tool->grab().toImage());
    painter.end();
    return image;
}

} // namespace ScreenTour
