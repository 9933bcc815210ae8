// Renders one named screen of the studio offscreen to a PNG (scripts/screenshot).
//   halvex-screenshot NAME OUT.png [--light]
#include <QApplication>
#include <QPainter>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <map>

#include "host/main_interface.h"
#include "screens/root/auth_gate.h"
#include "screens/root/downloads_only_window.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "theme/taverin_theme.h"
#include "widgets/common/app_toast.h"

namespace {

// A session stuck at one status, so the gate shows what that status shows.
class FixedSession : public QObject
{
    Q_OBJECT
public:
    explicit FixedSession(AuthStatus status) : m_status(status) {}
    AuthGateSession session()
    {
        return {this, [this] { return m_status; }, []() -> QCoro::Task<void> { co_return; }};
    }
signals:
    void changed();

private:
    AuthStatus m_status;
};

struct Screen
{
    QString description;
    std::function<QWidget *(QWidget *frame, bool isDark)> build;
};

QWidget *gate(QWidget *frame, bool isDark, AuthStatus status)
{
    auto *session = new FixedSession(status);
    session->setParent(frame);
    return new AuthGate(isDark, {}, frame, session->session());
}

const std::map<QString, Screen> &screens()
{
    static const std::map<QString, Screen> table{
        {"splash", {"the session gate while the session is not known yet",
                    [](QWidget *f, bool d) { return gate(f, d, AuthStatus::unknown); }}},
        {"signed-out", {"the session gate signed out (the sign-in view)",
                        [](QWidget *f, bool d) { return gate(f, d, AuthStatus::unauthenticated); }}},
        {"login", {"the sign-in screen with the green banner of a completed reset",
                   [](QWidget *f, bool) {
                       return new LoginScreen({}, {}, QStringLiteral("Password reset successfully."), f);
                   }}},
        {"register", {"the registration screen",
                      [](QWidget *f, bool) { return new RegisterScreen({}, f); }}},
        {"forgot-password", {"the password reset screen, e-mail step",
                             [](QWidget *f, bool) { return new ForgotPasswordScreen({}, {}, f); }}},
        {"downloads", {"the downloads-only window (DIRECT_SCREEN=downloads)",
                       [](QWidget *f, bool d) { return new DownloadsOnlyWindow(d, {}, f); }}},
        {"toast", {"an error toast with a long message over the signed-out view",
                   [](QWidget *f, bool d) {
                       QWidget *view = gate(f, d, AuthStatus::unauthenticated);
                       QTimer::singleShot(0, f, [f] {
                           AppToast::showError(f, QStringLiteral("The model \"SDXL Base 1.0\" is not downloaded. "
                                                                 "Please download it first or connect to Cloud GPU."));
                       });
                       return view;
                   }}},
    };
    return table;
}

// The frame and the tool windows over it (the toast), as one picture.
QImage capture(QWidget *frame)
{
    QImage image = frame->grab().toImage();
    QPainter painter(&image);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != frame && window->isVisible() && window->windowFlags().testFlag(Qt::Tool))
            painter.drawImage(window->geometry().topLeft() - frame->geometry().topLeft(), window->grab().toImage());
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool light = args.removeAll(QStringLiteral("--light")) > 0;
    QTextStream err(stderr);
    if (args.value(0) == QLatin1String("--list") || args.size() != 2 || !screens().count(args.value(0))) {
        err << "usage: halvex-screenshot NAME OUT.png [--light]\nscreens:\n";
        for (const auto &[name, screen] : screens())
            err << "  " << name << "  " << screen.description << "\n";
        return args.value(0) == QLatin1String("--list") ? 0 : 2;
    }

    TaverinTheme::apply(light ? TaverinTheme::light() : TaverinTheme::dark());
    QWidget frame;
    frame.setGeometry(MainInterface::windowFrame);
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screens().at(args.value(0)).build(&frame, !light));
    frame.show();

    // Let layouts settle and entry animations finish before the picture is taken.
    const QString out = args.value(1);
    int code = 0;
    QTimer::singleShot(600, &app, [&] {
        if (!capture(&frame).save(out)) {
            err << "could not write " << out << "\n";
            code = 1;
        }
        app.quit();
    });
    app.exec();
    return code;
}

#include "main.moc"
