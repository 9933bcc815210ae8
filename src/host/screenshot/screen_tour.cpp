// Drives the real studio to a named screen in a theme and takes the picture users get.
#include "host/screenshot/screen_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QToolButton>

#include <QCoro/QCoroTimer>

#include "host/ns_application_main.h"
#include "services/library/database_service.h"
#include "services/workspace/home_controller.h"
#include "services/studio_services.h"
#include "host/screenshot/session_hold.h"
#include "host/screenshot/standin_run.h"
#include "host/screenshot/tour_steps.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/top_bar.h"
#include "screens/root/auth_gate.h"
#include "screens/root/downloads_only_window.h"
#include "screens/root/velmora_app.h"
#include "theme/theme_transition.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/templates/image_template_gallery.h"
#include "widgets/templates/video_template_gallery.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/sidebar/sidebar_account_card.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/sidebar_menu.h"
#include "widgets/sidebar/sidebar_project_tile.h"
#include "widgets/sidebar/sidebar_tabs.h"

namespace ScreenTour {

namespace {

using namespace std::chrono_literals;

// What the vendor answers to a completed reset; the sign-in screen shows it in green.
const QString resetConfirmation = QStringLiteral("Password reset successfully.");
const QString toastText = QStringLiteral("The model \"SDXL Base 1.0\" is not downloaded. "
                                         "Please download it first or connect to Cloud GPU.");

// The application's look as a process starts, kept from the first visit: each visit
// leaves it so, and the next one starts as a new process of the studio would (a theme
// the last visit applied would otherwise hide faults of the first start).
struct FreshLook
{
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The static is filled by the first call and stays as it is from then on, so that call has to come
// before the studio changes the palette, the style sheet or the font. Visit's constructor makes
// it, ahead of the loading in open(). A QApplication must exist by then, since qApp is
// dereferenced.
const FreshLook &freshLook()
{
    static const FreshLook look{QApplication::palette(), qApp->styleSheet(), QApplication::font()};
    return look;
}

// True only when the current toast is visible and its card's opacity effect has reached 1.0. No
// toast at all gives false, as does a card without an opacity effect, so a caller that also
// accepts a toast that has gone, as open() does, must ask for that separately.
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

// The table is built on the first call and lives as long as the process, so the pointers
// screenNamed() hands out into it stay valid. The trailing true is read by drive() as signedIn: it
// signs in first and passes the name to driveWorkspace().
const QList<Screen> &screens()
{
    // A name added here needs its steps too. A signed-in name without them ends in a failure text
    // in driveWorkspace(), but a signed-out one that drive() does not single out follows the path
    // of "login" and ends on the sign-in screen with the banner.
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
        {QStringLiteral("workspace"), QStringLiteral("the workspace after signing in with the stand-ins' demo account"),
         true},
        {QStringLiteral("rail"), QStringLiteral("the side panel collapsed to its rail (the top bar's panel button)"),
         true},
        {QStringLiteral("image"),
         QStringLiteral("the Image tab: the image panel, the image template gallery and the composer in image mode"),
         true},
        {QStringLiteral("video"),
         QStringLiteral("the Video tab: the video panel, the video template gallery and the composer in video mode"),
         true},
        {QStringLiteral("voice"), QStringLiteral("the Voice tab: the voice panel and the composer in voice mode"),
         true},
        {QStringLiteral("enhancer"),
         QStringLiteral("the Enhance tab: the enhancer panel, its welcome card and the composer's enhancer panel"),
         true},
        {QStringLiteral("try-on"),
         QStringLiteral("the composer's try-on slots (mode \"Virtual Try-On\" chosen in the image composer)"), true},
        {QStringLiteral("model-menu"), QStringLiteral("the composer's open model menu on the Image tab"), true},
        {QStringLiteral("gallery-filtered"),
         QStringLiteral("the image template gallery filtered to one category (its \"Anime & Fantasy\" chip)"), true},
        {QStringLiteral("gallery-narrow"), QStringLiteral("the Image tab with the window at its smallest size"), true},
        {QStringLiteral("video-narrow"), QStringLiteral("the Video tab with the window at its smallest size"), true},
        {QStringLiteral("history-rename"),
         QStringLiteral("the History tab with the current project being renamed (\"Rename\" in its menu)"), true},
        {QStringLiteral("account-menu"), QStringLiteral("the account menu open over the side panel's account card"),
         true},
        {QStringLiteral("settings-account"),
         QStringLiteral("the settings dialog on its account page (\"Account Settings\" in the account menu)"), true},
        {QStringLiteral("settings-models"),
         QStringLiteral("the settings dialog on its models page (\"Models & Paths\" in the account menu)"), true},
        {QStringLiteral("settings-preferences"),
         QStringLiteral("the settings dialog on its preferences page (\"Preferences\" in the account menu)"), true},
        {QStringLiteral("webcam"), QStringLiteral("the webcam dialog (the composer's camera button)"), true},
        {QStringLiteral("adapters"), QStringLiteral("the LoRA adapter dialog (the composer's LoRA pill)"), true},
        {QStringLiteral("top-up"),
         QStringLiteral("the credit top-up dialog (the top bar's buy button, shown on the Rent GPU tab)"), true},
        {QStringLiteral("library"), QStringLiteral("the personal library (the Library tab), empty"), true},
        {QStringLiteral("cloud"), QStringLiteral("the cloud GPU screen (the Rent GPU tab)"), true},
        {QStringLiteral("cloud-narrow"), QStringLiteral("the cloud GPU screen with the window at its smallest size"),
         true},
        // Renting the stand-in market's SDXL offer: the question before, the page after.
        {QStringLiteral("cloud-confirm"),
         QStringLiteral("the launch confirmation (a model and an offer chosen, \"Launch\" pressed)"), true},
        {QStringLiteral("provisioning"), QStringLiteral("the provisioning page while the GPU is allocated"), true},
        {QStringLiteral("provisioning-models"),
         QStringLiteral("the provisioning page while the model streams onto the GPU"), true},
        {QStringLiteral("provisioning-ready"), QStringLiteral("the provisioning page once the GPU is ready"), true},
        {QStringLiteral("provisioning-stopped"),
         QStringLiteral("the provisioning page after \"Stop instance\" before the GPU was ready"), true},
        // Results of the other kinds, made on a GPU rented with their model.
        {QStringLiteral("feed-speech"),
         QStringLiteral("the feed of a new voice project with a speech result (Chatterbox on a rented GPU)"), true},
        {QStringLiteral("feed-video"),
         QStringLiteral("the feed of a new video project with a video result (Wan 2.1 on a rented GPU)"), true},
        // Pictures made on the rented GPU, saved to the cloud library from their bubbles.
        {QStringLiteral("library-cards"),
         QStringLiteral("the personal library with three saved pictures, the first published"), true},
        {QStringLiteral("library-narrow"),
         QStringLiteral("the personal library with three saved pictures, the window at its smallest"), true},
        {QStringLiteral("profile-setup"),
         QStringLiteral("publishing with a bare public profile: the profile setup dialog"), true},
        {QStringLiteral("profile-setup-error"),
         QStringLiteral("the profile setup dialog after the vendor refused to save the profile"), true},
        {QStringLiteral("profile-private"),
         QStringLiteral("publishing with a private profile: \"Enable Public Profile?\""), true},
        {QStringLiteral("publishing"), QStringLiteral("the publish dialog while the verdict is awaited"), true},
        {QStringLiteral("publish-approved"), QStringLiteral("the publish dialog with an approval"), true},
        {QStringLiteral("publish-review"), QStringLiteral("the publish dialog with a picture held for review"), true},
        {QStringLiteral("publish-rejected"), QStringLiteral("the publish dialog with a refusal"), true},
        {QStringLiteral("feed"),
         QStringLiteral("the feed of a new image project with SDXL chosen: a picture and a failure with Retry"), true},
        // Last: the engine never answers this one, and the process's later generations wait for it.
        {QStringLiteral("generating"),
         QStringLiteral("the feed of a new image project with a generating card (a prompt the engine holds)"), true},
    };
    return table;
}

namespace {
// Compares the exact name, case included: "feed" is found and "Feed" is not. Null stands for an
// unknown name. drive() uses the result without testing it, which holds because open() turns
// unknown names away before it calls drive().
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

// Keeps the caller's DIRECT_SCREEN before open() sets or clears it. An m_directScreen without a
// value means that the variable was not set, which is a different thing from set to an empty
// string.
Visit::Visit()
{
    if (qEnvironmentVariableIsSet("DIRECT_SCREEN"))
        m_directScreen = qgetenv("DIRECT_SCREEN");
    // The cast gives null when there is no application or only one without widgets. The look
    // cannot be read then, and open() refuses to go on in the same case.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        freshLook();
}

// The toast is dismissed while the window still stands, then the interface is dropped, and the
// first look is put back last, so that nothing done while the studio closes can overwrite it.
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
    // A variable that was not set is removed again rather than set to an empty string, because the
    // constructor tells the two apart and so would a later visit.
    if (m_directScreen)
        qputenv("DIRECT_SCREEN", *m_directScreen);
    else
        qunsetenv("DIRECT_SCREEN");
}

// Null until open() has loaded the interface. app() then gives null too, windows() an empty list
// and capture() a null image.
QWidget *Visit::window() const
{
    return m_interface ? m_interface->window.get() : nullptr;
}

// Searched anew on each call, because the app's view is not there until the window has been shown;
// open() polls this until it finds one.
VelmoraApp *Visit::app() const
{
    return window() ? window()->findChild<VelmoraApp *>() : nullptr;
}

// Gives an empty string on success, otherwise a sentence naming the step that failed; the steps it
// awaits keep to the same convention. Leftovers of earlier visits are cleared before the studio
// loads, and the picture is prepared after the drive. The screen's name is taken by value, since a
// reference could dangle once the coroutine has been suspended.
QCoro::Task<QString> Visit::open(QString screen, Theme theme)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        co_return QStringLiteral("no widget application runs");
    if (!knows(screen))
        co_return QStringLiteral("no screen is called \"%1\"").arg(screen);
    // A visit opens the studio once. m_interface stays set when a step after the load fails, so
    // another try needs a new Visit.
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

    // A generation an earlier visit left held at the engine stand-in would keep this
    // visit's generations waiting behind it: it is refused first.
    {
        // The outcome is let pass, unlike that of the reset below: a visit that makes no
        // generation can be pictured whether or not one is still held.
        const QString heldUrl = standins()->engineUrl() + QStringLiteral("/standin/release-held");
        const bool released = co_await postToStandin(heldUrl, QByteArrayLiteral("{}"));
        Q_UNUSED(released);
    }
    // An earlier visit's rental and saved pictures are forgotten by the vendor, and the
    // studio starts on its local engine again, as it first started.
    {
        const QString resetUrl = vendorStandinUrl(QStringLiteral("/standin/reset-cloud"));
        // This request has to succeed. A rental or a saved picture left by an earlier visit would
        // otherwise turn up in this one, for example in "library", which is described as empty.
        if (!co_await postToStandin(resetUrl, QByteArrayLiteral("{}")))
            co_return QStringLiteral("the stand-ins did not forget the earlier rentals");
        // The setting is written before the interface is loaded, so that the new workspace starts
        // from it. When the library is not open, nothing is written and the visit goes on.
        QPointer<DatabaseService> library = StudioServices::current().databaseService();
        if (library->isOpen()) {
            // Both the call and the wait for it stand inside the try, so an exception from either
            // becomes the visit's failure text and does not leave open() by another way than its
            // returned string.
            try {
                auto local = library->setSetting(HomeController::executionModeSetting, QStringLiteral("local"));
                co_await std::move(local);
            } catch (...) {
                co_return QStringLiteral("the studio's execution setting could not be put back");
            }
        }
    }

    m_interface = NSApplicationLoad(*application);
    // Settled before show(), because the showing starts the app and the hold must stand by then
    // for the splash to last. Any other screen releases it, which also lifts the hold that an
    // earlier "splash" visit of the same process left behind.
    if (screen == QLatin1String("splash"))
        SessionHold::instance()->hold();
    else
        SessionHold::instance()->release();
    m_interface->window->show(); // its first showing runs the app's entry point

    // The condition captures this, and so do the steps after it: the Visit has to outlive the
    // coroutine, as it does when the caller waits for open() to finish before letting the visit
    // go.
    const Condition started = [this] { return app() != nullptr; };
    if (!co_await until(started, stepLimit))
        co_return QStringLiteral("the root view did not appear");
    QString failure;
    // Light is reached at one of two points. With switchThemeFirst the drive runs in the light
    // theme; without it the finished screen is switched where it stands. The two tests exclude
    // each other, which matters because toggleTheme() flips the theme: running it twice would lead
    // back to dark. The dark theme needs no switch.
    if (theme == Theme::light && switchThemeFirst)
        failure = co_await toggleTheme();
    // Each step runs only while failure is empty, so the first thing that went wrong is what the
    // caller gets to read, not a later consequence of it.
    if (failure.isEmpty())
        failure = co_await drive(screen);
    if (failure.isEmpty() && theme == Theme::light && !switchThemeFirst)
        failure = co_await toggleTheme();
    if (!failure.isEmpty())
        co_return failure;

    // A toast the drive brought up is taken fully in, not half-way through its slide.
    if (AppToast::current()) {
        // A toast that goes away by itself during the wait also ends it; waiting for full opacity
        // alone would then use up the whole time limit.
        const Condition toastSettled = [] { return !AppToast::current() || toastIsIn(); };
        // Running out of time is no failure here or in the wait below: the screen itself has been
        // reached, and the picture is taken of what shows by then.
        const bool settled = co_await until(toastSettled, stepLimit);
        Q_UNUSED(settled);
    }

    // A state change the drive made (a tab's cross-fade, a card's outline, a chip) is taken
    // at its end, as it rests.
    const Condition stateSettled = [] {
        // The search covers each top-level widget and not just the main window, since dialogs,
        // pop-ups and the toast are windows of their own and can hold animated values as well. A
        // single running value keeps the wait going.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (const AnimatedValue *value : top->findChildren<AnimatedValue *>()) {
                if (value->isRunning())
                    return false;
            }
        }
        return true;
    };
    // A value that keeps running costs the visit the full stepLimit and nothing more; the picture
    // then catches it on its way.
    const bool rested = co_await until(stateSettled, stepLimit);
    Q_UNUSED(rested);

    // Late deletions (a replaced screen) and layouts settle before the picture.
    co_await QCoro::sleepFor(20ms);
    settle();
    co_return QString();
}

// Leads from the root view to the named screen. The downloads window stands in the session gate's
// place and is handled first; a signed-in screen goes on through signIn() and driveWorkspace();
// the rest are reached by the links of the sign-in view. The event loop runs during each wait and
// may replace widgets, hence the QPointers.
QCoro::Task<QString> Visit::drive(QString screen)
{
    QPointer<VelmoraApp> root = app();
    if (screen == QLatin1String("downloads")) {
        const Condition downloadsShown = [root] {
            // The root is tested at each poll, as the pointer turns null if the view is destroyed
            // in between. The condition then stays false and the wait ends at its time limit.
            auto *window = root ? qobject_cast<DownloadsOnlyWindow *>(root->home()) : nullptr;
            return window && window->downloadsScreen() && window->downloadsScreen()->isVisible();
        };
        const bool shown = co_await until(downloadsShown, stepLimit);
        co_return shown ? QString() : QStringLiteral("the downloads-only window did not appear");
    }

    QPointer<AuthGate> gate = root ? qobject_cast<AuthGate *>(root->home()) : nullptr;
    if (!gate)
        co_return QStringLiteral("the session gate is not shown");
    // Makes the condition for one child of the gate. It holds only when the gate names that child
    // as current and a child widget exists as well, so the code after a successful wait can use
    // gate->child() directly.
    auto shows = [gate](AuthGate::Child child) -> Condition {
        return [gate, child] { return gate && gate->currentChild() == child && gate->child(); };
    };
    if (screen == QLatin1String("splash")) {
        // Tested once and without a wait: the root view has appeared by now, and the splash is
        // either showing with it or over for this process. Waiting could not bring it back.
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

    // From here on the sign-in view is needed. A process that an earlier visit signed in shows the
    // workspace in its place, so a signed-out screen asked for after a signed-in one waits until
    // the limit and then fails.
    const Condition signedOut = shows(AuthGate::Child::login);
    if (!co_await until(signedOut, stepLimit))
        co_return QStringLiteral("the sign-in screen did not appear (signed out)");
    if (screen == QLatin1String("signed-out"))
        co_return QString();
    if (screen == QLatin1String("toast")) {
        AppToast::showError(root, toastText);
        // The drive waits for full opacity and not just for the toast to exist, so a toast that
        // never fades in is reported as a failure here, while the wait in open() would let it
        // pass.
        const Condition toastShown = toastIsIn;
        co_return co_await until(toastShown, stepLimit) ? QString() : QStringLiteral("the toast did not come in");
    }
    if (screen == QLatin1String("register")) {
        if (QString failure = press(gate->child(), QStringLiteral("createAccountLink")); !failure.isEmpty())
            co_return failure;
        const Condition registering = shows(AuthGate::Child::register_);
        co_return co_await until(registering, stepLimit) ? QString()
                                                         : QStringLiteral("the registration screen did not appear");
    }

    // "forgot-password" and "login" go through the reset screen.
    if (QString failure = press(gate->child(), QStringLiteral("forgotPasswordLink")); !failure.isEmpty())
        co_return failure;
    // "login" passes through this screen as well, although it ends on the sign-in view: the banner
    // appears there only after a completed reset.
    const Condition resetting = shows(AuthGate::Child::forgotPassword);
    if (!co_await until(resetting, stepLimit))
        co_return QStringLiteral("the password reset screen did not appear");
    if (screen == QLatin1String("forgot-password"))
        co_return QString();

    // No vendor answers here, so the reset cannot complete: the screen is told what it
    // is told when the vendor accepts the new password, through its own callback.
    auto *reset = qobject_cast<ForgotPasswordScreen *>(gate->child());
    // The gate's child may be of another type by now, and the callback may be unset. Both cases
    // are reported as a failure and the callback is not called.
    if (!reset || !reset->onResetComplete)
        co_return QStringLiteral("the password reset screen has no completion to report");
    reset->onResetComplete(resetConfirmation);
    const Condition bannerShown = [gate, signedOut] {
        auto *login = gate ? qobject_cast<LoginScreen *>(gate->child()) : nullptr;
        // That the sign-in view is back does not show that the message arrived with it, so the
        // banner's text is compared too and has to equal resetConfirmation exactly.
        return signedOut() && login && login->successMessage() == std::optional<QString>(resetConfirmation);
    };
    const bool banner = co_await until(bannerShown, stepLimit);
    co_return banner ? QString() : QStringLiteral("the sign-in screen with the reset banner did not appear");
}

// Leads to the workspace whether or not the session is signed in. It waits for the gate to decide,
// fills in the form only when the sign-in view is showing, and in both cases ends by waiting for a
// visible workspace.
QCoro::Task<QString> Visit::signIn()
{
    QPointer<AuthGate> gate = app() ? qobject_cast<AuthGate *>(app()->home()) : nullptr;
    const Condition known = [gate] {
        // The splash is neither of the two children, so this lasts until the gate has left it.
        // Looking for the form earlier would search a screen that is about to be replaced.
        return gate && gate->child()
               && (gate->currentChild() == AuthGate::Child::home || gate->currentChild() == AuthGate::Child::login);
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
    // Being the current child is not enough: the workspace must be visible too, because the steps
    // that follow click on its widgets.
    const Condition home = [gate] {
        return gate && gate->currentChild() == AuthGate::Child::home && gate->child() && gate->child()->isVisible();
    };
    co_return co_await until(home, stepLimit) ? QString()
                                              : QStringLiteral("the workspace did not appear after sign-in");
}

// Takes the signed-in workspace to the named screen. Each branch operates the widgets a user
// would, waits for the visible result and returns. Rental screens leave early for driveRental();
// the mode tabs share the click on their tile further down and then part again.
QCoro::Task<QString> Visit::driveWorkspace(QString screen)
{
    QPointer<AuthGate> gate = app() ? qobject_cast<AuthGate *>(app()->home()) : nullptr;
    QPointer<HomeScreen> home = gate ? qobject_cast<HomeScreen *>(gate->child()) : nullptr;
    if (!home)
        co_return QStringLiteral("the workspace is not a HomeScreen");
    // The parts are needed together. Later steps read the current project's id without a null
    // test, and choosing a model or sending a prompt depends on the engine being online. If one of
    // them is missing at the time limit, the drive ends here.
    const Condition loaded = [home] {
        return home && home->isVisible() && home->isWhole() && !home->controller()->isLoading()
               && home->controller()->currentProject() && home->controller()->engineOnline();
    };
    if (!co_await until(loaded, stepLimit))
        co_return QStringLiteral("the workspace did not finish loading");
    if (screen == QLatin1String("workspace"))
        co_return QString();
    // These screens need a rented GPU first and have no entry in the tables below. A name that
    // neither rentsAGpu() nor a branch or table below accepts ends in the "no drive to" failure.
    if (rentsAGpu(screen))
        co_return co_await driveRental(home, screen);

    // A plain pointer that stays in use across waits, so a condition that touches it has to test
    // home first, as onTab does.
    AppSidebar *side = home->sidebar();
    if (screen == QLatin1String("rail")) {
        // The top bar's side-panel button, once it shows.
        const QString buttonName = QStringLiteral("TopBarSidebar");
        const QString button = QStringLiteral("side panel button");
        if (QString failure = co_await pressWhenShown(buttonName, button, stepLimit); !failure.isEmpty())
            co_return failure;
        // Shown, and the panel's narrowing animation over.
        const Condition collapsed = [home] {
            return home && shownNamed(QStringLiteral("sidebarRail"))
                   && home->sidebar()->width() == AppSidebar::railWidth;
        };
        co_return co_await until(collapsed, stepLimit) ? QString() : QStringLiteral("the rail did not appear");
    }
    if (screen == QLatin1String("account-menu")) {
        if (QString failure = click(side->accountCard(), QStringLiteral("account card")); !failure.isEmpty())
            co_return failure;
        const Condition open = [] { return shownNamed(QStringLiteral("sidebarAccountMenu")) != nullptr; };
        co_return co_await until(open, stepLimit) ? QString() : QStringLiteral("the account menu did not open");
    }

    // The account menu's pages of the settings dialog.
    static const QHash<QString, QString> settingsPages{
        {QStringLiteral("settings-account"), QStringLiteral("account")},
        {QStringLiteral("settings-models"), QStringLiteral("models")},
        {QStringLiteral("settings-preferences"), QStringLiteral("preferences")},
    };
    // The table leads from the screen's name to the key of the menu entry: "settings-models" opens
    // the account menu and then clicks the entry "models". A further page of the dialog needs only
    // another row.
    if (settingsPages.contains(screen)) {
        if (QString failure = click(side->accountCard(), QStringLiteral("account card")); !failure.isEmpty())
            co_return failure;
        const Condition open = [] { return shownNamed(QStringLiteral("sidebarAccountMenu")) != nullptr; };
        if (!co_await until(open, stepLimit))
            co_return QStringLiteral("the account menu did not open");
        auto *menu = qobject_cast<SidebarMenu *>(shownNamed(QStringLiteral("sidebarAccountMenu")));
        QAbstractButton *entry = menu ? menu->entry(settingsPages.value(screen)) : nullptr;
        if (QString failure = click(entry, QStringLiteral("account menu entry")); !failure.isEmpty())
            co_return failure;
        const Condition dialog = [] { return shownNamed(QStringLiteral("SettingsDialog")) != nullptr; };
        if (!co_await until(dialog, stepLimit))
            co_return QStringLiteral("the settings dialog did not open");
        // The page as a user sees it a moment later: the engine's status read, where it shows.
        const Condition settled = [] {
            // U+2026 is the ellipsis character: a device text that still ends in it has not been
            // read yet. A page that does not show this label counts as settled at once.
            const auto *device = qobject_cast<QLabel *>(shownNamed(QStringLiteral("SettingsEngineDevice")));
            return !device || !device->text().endsWith(QChar(0x2026));
        };
        co_return co_await until(settled, stepLimit) ? QString()
                                                     : QStringLiteral("the settings dialog did not read the engine");
    }

    // A dialog behind a button of the workspace.
    struct DialogDrive
    {
        // Both are object names: the button is looked up and clicked by the first, and the dialog
        // counts as open once a widget with the second one shows.
        QString button;
        QString dialog;
    };
    static const QHash<QString, DialogDrive> dialogs{
        {QStringLiteral("webcam"), {QStringLiteral("ComposerAttachWebcam"), QStringLiteral("CameraCaptureDialog")}},
        {QStringLiteral("adapters"), {QStringLiteral("ComposerLoraPill"), QStringLiteral("LoraManagerDialog")}},
        {QStringLiteral("top-up"), {QStringLiteral("TopBarBuy"), QStringLiteral("CreditTopUpDialog")}},
    };
    if (const auto drive = dialogs.constFind(screen); drive != dialogs.constEnd()) {
        const QString dialogName = drive->dialog;
        // The top bar offers credits while the studio runs on the cloud (the Rent GPU tab).
        if (screen == QLatin1String("top-up")) {
            if (QString failure = click(side->tabTile(SidebarTab::cloud), QStringLiteral("Rent GPU tab"));
                !failure.isEmpty())
                co_return failure;
            const Condition offered = [] {
                return shownNamed<QAbstractButton>(QStringLiteral("TopBarBuy")) != nullptr;
            };
            if (!co_await until(offered, stepLimit))
                co_return QStringLiteral("the top bar offers no credits on the cloud");
        }
        // Looked up without waiting. For "top-up" the wait above has just seen the button; for
        // "webcam" and "adapters" the loaded workspace has to be showing it already.
        if (QString failure = click(shownNamed<QAbstractButton>(drive->button), drive->button); !failure.isEmpty())
            co_return failure;
        const Condition dialog = [dialogName] { return shownNamed(dialogName) != nullptr; };
        co_return co_await until(dialog, stepLimit) ? QString() : QStringLiteral("the %1 did not open").arg(dialogName);
    }

    // The tabs with a page of their own.
    if (screen == QLatin1String("library") || screen == QLatin1String("cloud")
        || screen == QLatin1String("cloud-narrow")) {
        // Three names share these steps: "library" opens the library tab, and "cloud" and
        // "cloud-narrow" the cloud tab. The narrow one shrinks the window before the click, so the
        // page opens at the smallest size, while the narrow galleries further down are shrunk
        // after their tab has opened.
        const bool library = screen == QLatin1String("library");
        if (screen == QLatin1String("cloud-narrow"))
            window()->resize(window()->minimumSize());
        if (QString failure = click(side->tabTile(library ? SidebarTab::library : SidebarTab::cloud),
                                    QStringLiteral("side panel tab"));
            !failure.isEmpty())
            co_return failure;
        const QString page = library ? QStringLiteral("MyLibraryScreen") : QStringLiteral("cloudManagementScreen");
        const Condition shown = [page] { return shownNamed(page) != nullptr; };
        co_return co_await until(shown, stepLimit) ? QString() : QStringLiteral("the %1 did not appear").arg(page);
    }

    // The screens of a mode tab: its tile in the side panel first.
    static const QHash<QString, SidebarTab> tabs{
        {QStringLiteral("image"), SidebarTab::image},
        {QStringLiteral("video"), SidebarTab::video},
        {QStringLiteral("voice"), SidebarTab::voice},
        {QStringLiteral("enhancer"), SidebarTab::enhancer},
        {QStringLiteral("try-on"), SidebarTab::image},
        {QStringLiteral("model-menu"), SidebarTab::image},
        {QStringLiteral("gallery-filtered"), SidebarTab::image},
        {QStringLiteral("gallery-narrow"), SidebarTab::image},
        {QStringLiteral("video-narrow"), SidebarTab::video},
        {QStringLiteral("history-rename"), SidebarTab::history},
        {QStringLiteral("feed"), SidebarTab::image},
        {QStringLiteral("generating"), SidebarTab::image},
    };
    const auto tab = tabs.constFind(screen);
    // The screens handled above have returned by now, so what is left must be one of the mode tabs
    // or the history.
    if (tab == tabs.constEnd())
        co_return QStringLiteral("no drive to \"%1\" in the workspace").arg(screen);
    const SidebarTab wanted = *tab;
    if (QString failure = click(side->tabTile(wanted), QStringLiteral("side panel tab")); !failure.isEmpty())
        co_return failure;
    // The selected tab alone does not prove that its page can be used, since a page visited for
    // the first time is readied in turns. The condition therefore also asks that this is over and
    // that the panel's content and the composer are visible.
    const Condition onTab = [home, side, wanted] {
        return home && home->controller()->selectedTab() == wanted && !side->readiesPage() && side->currentContent()
               && side->currentContent()->isVisible() && home->composer() && home->composer()->isVisible();
    };
    if (!co_await until(onTab, stepLimit))
        co_return QStringLiteral("the tab's panel and composer did not appear");
    if (screen == QLatin1String("gallery-narrow") || screen == QLatin1String("video-narrow")) {
        QWidget *main = window();
        main->resize(main->minimumSize());
        const bool video = screen == QLatin1String("video-narrow");
        const Condition narrowed = [home, main, video] {
            // The two galleries are of different classes, so the casts give the branches of the
            // conditional expression the common type QWidget that it needs to compile.
            QWidget *gallery = !home   ? nullptr
                               : video ? static_cast<QWidget *>(home->videoGallery())
                                       : static_cast<QWidget *>(home->imageGallery());
            // The window system has a say in the final size, so the size is compared with the
            // minimum at each poll. The gallery has to be visible at that width as well.
            return main && main->size() == main->minimumSize() && gallery && gallery->isVisible();
        };
        co_return co_await until(narrowed, stepLimit) ? QString() : QStringLiteral("the window did not narrow");
    }
    if (screen == QLatin1String("history-rename")) {
        // The row's menu button shows while the pointer is over the row.
        SidebarProjectTile *tile = side->historyPanel()->tileFor(home->controller()->currentProject()->id);
        if (!tile)
            co_return QStringLiteral("the history does not show the current project");
        // Hovering is imitated by an enter event sent straight to the row, so the place of the
        // real pointer does not matter. The same (5, 5) serves as local, scene and global
        // position. sendEvent() delivers before it returns, so an event on the stack will do.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(tile, &enter);
        // The history may rebuild its rows while the wait lets events run; through the QPointer
        // the condition notices that the row has gone.
        QPointer<SidebarProjectTile> row = tile;
        const Condition offered = [row] {
            auto *button = row ? row->findChild<QAbstractButton *>(QStringLiteral("sidebarTileMenuButton")) : nullptr;
            return button && button->isVisible();
        };
        if (!co_await until(offered, stepLimit))
            co_return QStringLiteral("the row's menu button did not show");
        if (QString failure = click(tile->findChild<QAbstractButton *>(QStringLiteral("sidebarTileMenuButton")),
                                    QStringLiteral("row's menu button"));
            !failure.isEmpty())
            co_return failure;
        const Condition open = [] { return shownNamed(QStringLiteral("sidebarProjectMenu")) != nullptr; };
        if (!co_await until(open, stepLimit))
            co_return QStringLiteral("the row's menu did not open");
        auto *menu = qobject_cast<SidebarMenu *>(shownNamed(QStringLiteral("sidebarProjectMenu")));
        if (QString failure = click(menu ? menu->entry(QStringLiteral("rename")) : nullptr,
                                    QStringLiteral("\"Rename\""));
            !failure.isEmpty())
            co_return failure;
        // The field must have the focus because the new name is typed into it next, and the menu
        // must have closed so that it does not cover the row in the picture.
        const Condition editing = [] {
            auto *field = shownNamed<QLineEdit>(QStringLiteral("sidebarRenameField"));
            return field && field->hasFocus() && !shownNamed(QStringLiteral("sidebarProjectMenu"));
        };
        if (!co_await until(editing, stepLimit))
            co_return QStringLiteral("the rename field did not open");
        auto *field = shownNamed<QLineEdit>(QStringLiteral("sidebarRenameField"));
        // With the old name selected, the typed one replaces it and is not appended to it. Enter
        // is not pressed afterwards: the screen shows a renaming still under way, and Enter could
        // end it.
        field->selectAll();
        typeInto(field, QStringLiteral("Lighthouse studies"));
        co_return QString();
    }
    if (screen == QLatin1String("gallery-filtered")) {
        auto *strip = home->imageGallery() ? home->imageGallery()->findChild<TemplateChipStrip *>() : nullptr;
        const QString category = QStringLiteral("Anime & Fantasy");
        if (QString failure = click(strip ? strip->chip(category) : nullptr, QStringLiteral("category chip"));
            !failure.isEmpty())
            co_return failure;
        QPointer<TemplateChipStrip> chips = strip;
        // It is enough that the strip reports the category as selected. Animated values this set
        // going are waited out in open(), after the drive.
        const Condition filtered = [chips, category] { return chips && chips->selected() == category; };
        co_return co_await until(filtered, stepLimit) ? QString() : QStringLiteral("the gallery did not filter");
    }
    const bool feed = screen == QLatin1String("feed") || screen == QLatin1String("generating");
    if (feed) {
        // The new project brings an empty feed, which fillFeed() relies on: an output or a Retry
        // button left in the feed of an older project could pass for the answer to the first
        // prompt.
        if (QString failure = co_await startProject(home, QStringLiteral("Image"), QStringLiteral("SDXL Base 1.0"));
            !failure.isEmpty())
            co_return failure;
        const QStringList prompts = screen == QLatin1String("generating")
                                        ? QStringList{QStringLiteral("[hold] A forest in the fog")}
                                        : QStringList{QStringLiteral("A lighthouse on a cliff at dusk, warm light"),
                                                      QStringLiteral("[fail] A city of glass")};
        co_return co_await fillFeed(home, prompts);
    }
    // "image", "video", "voice" and "enhancer" are complete as soon as their tab shows. Only the
    // two screens that open a menu of the composer go on.
    if (screen != QLatin1String("try-on") && screen != QLatin1String("model-menu"))
        co_return QString();

    // A drop-down of the composer: the mode menu for the try-on slots, the model menu.
    const bool tryOn = screen == QLatin1String("try-on");
    SelectorMenu *menu = composerMenu(home->composer(), tryOn ? QStringLiteral("Virtual Try-On") : QString());
    if (QString failure = click(menu, QStringLiteral("composer menu")); !failure.isEmpty())
        co_return failure;
    QPointer<SelectorMenu> opened = menu;
    const Condition popupShown = [opened] { return opened && opened->popup() && opened->popup()->isVisible(); };
    if (!co_await until(popupShown, stepLimit))
        co_return QStringLiteral("the composer's menu did not open");
    // The pop-up is left open on purpose for "model-menu": windows() lists visible pop-ups, and
    // capture() draws them over the main window.
    if (!tryOn)
        co_return QString();
    if (QString failure = chooseEntry(opened, QStringLiteral("Virtual Try-On")); !failure.isEmpty())
        co_return failure;
    const Condition slotsShown = [] { return shownNamed(QStringLiteral("composerTryOnSlots")) != nullptr; };
    co_return co_await until(slotsShown, stepLimit) ? QString() : QStringLiteral("the try-on slots did not appear");
}

// Opens a new project from the panel of the tab that is showing and sees to it that the model is
// selected there. The tab must have been opened before, and there must be a current project,
// because the new one is recognised by an id that differs from the earlier one's.
QCoro::Task<QString> Visit::startProject(QPointer<HomeScreen> home, QString kind, QString model)
{
    const QString earlier = home->controller()->currentProject()->id;
    // The tab's page shows once it is made (a page visited first is readied in turns).
    if (QString failure = co_await pressWhenShown(QStringLiteral("PanelNewProjectButton"),
                                                  QStringLiteral("\"New %1 Project\" button").arg(kind), stepLimit);
        !failure.isEmpty())
        co_return failure;
    // Its notice comes once the composer has been set for the new project.
    const QString notice = QStringLiteral("Started fresh %1 Project").arg(kind);
    // The signs are asked for together, since the project's id may change before the composer is
    // ready. For the kind "Image" the notice has to begin with "Started fresh Image Project";
    // whatever follows that is ignored.
    const Condition fresh = [home, earlier, notice] {
        return home && home->controller()->currentProject() && home->controller()->currentProject()->id != earlier
               && home->feed()->count() == 0 && home->composer() && home->composer()->isVisible()
               && BottomNotice::currentText(home).startsWith(notice);
    };
    if (!co_await until(fresh, stepLimit))
        co_return QStringLiteral("no new %1 project opened").arg(kind);
    // A model that is selected already is accepted without asking whether it is available yet;
    // fillFeed() waits for that before it sends a prompt.
    if (home->composer()->state()->selectedModel() == model)
        co_return QString();
    // The engine's (or the rented GPU's) model list has come: the model may be chosen.
    const Condition offered = [home, model] {
        return home && home->composer() && home->composer()->state()->isModelAvailable(model);
    };
    if (!co_await until(offered, stepLimit))
        co_return QStringLiteral("the composer does not offer %1").arg(model);
    SelectorMenu *menu = composerMenu(home->composer(), QString());
    if (QString failure = click(menu, QStringLiteral("composer model menu")); !failure.isEmpty())
        co_return failure;
    QPointer<SelectorMenu> opened = menu;
    const Condition popupShown = [opened] { return opened && opened->popup() && opened->popup()->isVisible(); };
    if (!co_await until(popupShown, stepLimit))
        co_return QStringLiteral("the composer's model menu did not open");
    if (QString failure = chooseEntry(opened, model); !failure.isEmpty())
        co_return failure;
    // The choice is read back from the composer's state and not from the menu, so a click that the
    // composer did not take up is found out here and not by a later generation with the wrong
    // model.
    const Condition chosen = [home, model] {
        return home && home->composer() && home->composer()->state()->selectedModel() == model;
    };
    co_return co_await until(chosen, stepLimit) ? QString() : QStringLiteral("%1 was not chosen").arg(model);
}

// Takes the prompts strictly one after another, each through three waits: the composer is ready,
// the feed has grown, the answer shows. An empty list succeeds at once. A "[hold]" prompt belongs
// at the end of the list, because later generations of the process wait behind it.
QCoro::Task<QString> Visit::fillFeed(QPointer<HomeScreen> home, QStringList prompts)
{
    // Each prompt is sent with Enter once the last one is in the feed: a picture, a
    // refused one (Retry), or one the engine never answers.
    for (const QString &prompt : prompts) {
        const Condition ready = [home] {
            auto *field = home && home->composer() ? shownNamed<QLineEdit>(QStringLiteral("ComposerPromptField"))
                                                   : nullptr;
            // The engine's model list has come: the chosen model may be used.
            ComposerState *state = field ? home->composer()->state() : nullptr;
            // The composer and the controller each say for themselves whether the model is
            // available, and both must agree before Enter is pressed. state is null only when
            // field is, so testing field first also covers it.
            return field && field->isEnabled() && state->isModelAvailable(state->selectedModel())
                   && home->controller()->_isModelAvailable(state->selectedModel());
        };
        if (!co_await until(ready, stepLimit))
            co_return QStringLiteral("the composer's prompt field is not ready");
        // Looked up again after the wait, since the pointer inside the condition is gone and the
        // composer may have made a new field meanwhile.
        auto *field = shownNamed<QLineEdit>(QStringLiteral("ComposerPromptField"));
        // Growth is awaited and not a fixed number, so the step works the same for the second
        // prompt, whose feed already holds what the first one left, and does not depend on how
        // many entries a prompt adds.
        const int before = home->feed()->count();
        typeInto(field, prompt);
        pressKey(field, Qt::Key_Return);
        const Condition added = [home, before] { return home && home->feed()->count() > before; };
        if (!co_await until(added, stepLimit))
            co_return QStringLiteral("the prompt \"%1\" did not reach the feed").arg(prompt);
        // The mark of the prompt picks the sign to look for. In "feed" the first prompt waits for
        // an output with no generating card left, and the second for the Retry button, while the
        // first one's output still stands above it. For "[hold]" the generating card is itself the
        // result.
        const Condition settled = [home, prompt] {
            if (!home)
                return false;
            if (prompt.startsWith(QLatin1String("[hold]")))
                return shownNamed(QStringLiteral("generatingCard")) != nullptr;
            if (prompt.startsWith(QLatin1String("[fail]")))
                return shownNamed(QStringLiteral("feedRetryButton")) != nullptr;
            return shownNamed(QStringLiteral("feedOutput")) != nullptr && !shownNamed(QStringLiteral("generatingCard"));
        };
        if (!co_await until(settled, stepLimit))
            co_return QStringLiteral("the answer to \"%1\" did not show").arg(prompt);
    }
    co_return QString();
}

// Flips the theme once and expects to arrive at light, so it has to be called while the studio is
// dark; from light it would go to dark and fail its own check. It returns when the transition has
// ended.
QCoro::Task<QString> Visit::toggleTheme()
{
    QPointer<VelmoraApp> root = app();
    if (!root)
        co_return QStringLiteral("the root view is gone");
    // The top bar's toggle where the screen has one, else the handler it calls.
    QToolButton *toggle = nullptr;
    // Hidden or disabled toggles, such as those of a screen that is not showing, are passed over.
    // If several remain, the last one found is used.
    for (QToolButton *button : root->findChildren<QToolButton *>(QStringLiteral("themeToggle"))) {
        if (button->isVisible() && button->isEnabled())
            toggle = button;
    }
    if (toggle)
        toggle->click();
    else
        root->_toggleTheme();
    // The mode must have changed by the time the click or the direct call returns, so it is
    // checked without a wait. Only the visual transition takes time, and that is awaited below.
    if (root->themeMode() != ThemeMode::light)
        co_return QStringLiteral("the theme did not switch to light");
    const Condition transitionEnded = [root] { return root && !root->themeTransition()->isRunning(); };
    const bool done = co_await until(transitionEnded, stepLimit);
    co_return done ? QString() : QStringLiteral("the theme transition did not end");
}

// Lists the windows from bottom to top with the main one first, the order in which capture()
// paints them. Each round of the outer loop collects one window type, so a dialog lies under a
// pop-up whichever was made first. Within a type the order is that of topLevelWidgets().
QList<QWidget *> Visit::windows() const
{
    QList<QWidget *> list;
    QWidget *main = window();
    if (!main)
        return list;
    list.append(main);
    // Dialogs over the window, pop-ups over them, the toast over everything.
    for (Qt::WindowType type : {Qt::Dialog, Qt::Popup, Qt::Tool}) {
        for (QWidget *other : QApplication::topLevelWidgets()) {
            // The type has to match exactly, so visible windows of other kinds, such as a tool tip
            // or a second plain window, stay out of the picture.
            if (other != main && other->isVisible() && other->windowType() == type)
                list.append(other);
        }
    }
    return list;
}

// The picture's origin is the top left corner of the main window without its frame, and geometry()
// gives both windows in screen coordinates. With the main window at (100, 80) and a dialog at
// (340, 260), the dialog is drawn at (240, 180). A pop-up that starts further left or higher gets
// a negative position, and the part outside is cut off.
QPoint Visit::placeInPicture(const QWidget *window) const
{
    QWidget *main = this->window();
    return main ? window->geometry().topLeft() - main->geometry().topLeft() : QPoint();
}

// Deletions come first, so that the second call also handles events they post, such as layout
// requests of the remaining widgets. DeferredDelete is named explicitly because the general call
// does not deliver deletions that were posted at the current level of the event loop.
void Visit::settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

// Puts the picture together from separate grabs of the studio's windows, so nothing else on the
// desktop gets into it. It has the size of the main window: what a dialog or a pop-up extends
// beyond that is missing. The image is null when the studio is not open.
QImage Visit::capture() const
{
    // An answer that came in after the drive ended (a text set anew) has its layout done,
    // as the next frame would.
    settle();
    // Listed after settle() and not before, because settling may delete a window that was only
    // waiting for its deletion.
    const QList<QWidget *> shown = windows();
    if (shown.isEmpty())
        return {};
    QImage image = shown.first()->grab().toImage();
    QPainter painter(&image);
    // The first window is the base image already, so painting begins with the second; with the
    // main window alone the list is empty and the grab is returned as it is.
    for (QWidget *tool : shown.mid(1))
        painter.drawImage(placeInPicture(tool), tool->grab().toImage());
    // The painter is ended before the image is returned, so that it is no longer active on the
    // image when the caller receives it.
    painter.end();
    return image;
}

} // namespace ScreenTour
