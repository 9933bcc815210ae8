// The sign-in form kit and the three signed-out screens against the fake vendor,
// through the process-wide session.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAccessible>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTask>

#include "fixtures/fake_keychain.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_vendor_auth.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "services/session/auth_service.h"
#include "services/studio_services.h"
#include "support/temp_home.h"
#include "widgets/auth/taverin_auth_banner.h"
#include "widgets/auth/taverin_auth_button.h"
#include "widgets/auth/taverin_auth_link.h"
#include "widgets/auth/taverin_auth_scaffold.h"
#include "widgets/auth/taverin_auth_text_field.h"

using namespace std::chrono_literals;

namespace {
// Searches the whole widget tree by object name. A missing child aborts the run with its name, so
// callers use the result without a null check.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The line edit carries the object name, while the error text belongs to the form field two
// parents above it. This depends on how the field nests its widgets: with another nesting the cast
// gives null.
TaverinAuthTextField *fieldOf(QWidget *screen, const char *controllerName)
{
    return qobject_cast<TaverinAuthTextField *>(
        child<QLineEdit>(screen, controllerName)->parentWidget()->parentWidget());
}

// Asks whether a banner would be visible if the screen were, so it also works for screens that a
// test does not show.
QList<TaverinAuthBanner *> shownBanners(QWidget *screen)
{
    QList<TaverinAuthBanner *> shown;
    for (auto *banner : screen->findChildren<TaverinAuthBanner *>())
        if (banner->isVisibleTo(screen))
            shown << banner;
    return shown;
}

// Replaces the whole text at once, without key events and without moving the focus.
void type(QWidget *screen, const char *name, const QString &text)
{
    child<QLineEdit>(screen, name)->setText(text);
}

// Sends a real mouse press and release, so the widget's own handling decides whether the click
// counts. Buttons and links are both found, as the lookup is by QAbstractButton.
void click(QWidget *screen, const char *name)
{
    QTest::mouseClick(child<QAbstractButton>(screen, name), Qt::LeftButton);
}
} // namespace

// The tests share one session and one local server, and init() brings both back to a known state
// before each test. Where a test needs to know when a request has ended, it awaits the screen's
// coroutine; where it checks that input is refused or ignored, it clicks.
class TestAuthScreens : public QObject
{
    Q_OBJECT
private:
    TempHome m_home;
    FakeKeychain m_keychain;
    // Members are destroyed in reverse order, so the vendor, which is given a pointer to this
    // server, goes first.
    FakeHttpServer m_server;
    std::unique_ptr<FakeVendorAuth> m_vendor;

    AuthService *session() { return StudioServices::current().authService(); }
    // Counts what has arrived since init() last cleared the record. Tests compare it with 0 to
    // prove that a form was stopped before sending.
    int requests(const QString &route) { return m_server.count(FakeVendorAuth::path(route)); }

private slots:
    void initTestCase()
    {
        // The server has to run first, because its origin goes into the environment setting below.
        QVERIFY(m_server.start());
        m_vendor = std::make_unique<FakeVendorAuth>(&m_server);
        // Before the first use of the session, which reads the setting once.
        m_home.setEnv("VELMORA_VENDOR_ORIGIN", m_server.origin().toString().toUtf8());
        // The first use of the session, which also proves that it took up the fake vendor's
        // address.
        QCOMPARE(session()->baseUrl(), m_vendor->baseUrl());
        AuthService::Options timeouts;
        // Short enough that tests with a stalled reply end quickly, yet above the 50 ms delay used
        // in screenClosedDuringSignIn.
        timeouts.account = 300ms;
        session()->setOptions(timeouts);
    }

    // The order matters. Logging out comes first, while the previous routes still stand; then
    // scripted replies are dropped and a new vendor replaces the old, so a password changed by one
    // test does not reach the next. Requests are cleared last, so that the logout is not counted.
    void init()
    {
        AwaitTask::run(session()->logout());
        m_server.clearRoutes();
        m_vendor = std::make_unique<FakeVendorAuth>(&m_server);
        m_server.clearRequests();
    }

    // Walks the toggle through hidden, shown and hidden again, and checks that echo mode, icon
    // name and spoken name change together.
    void secretFieldToggle()
    {
        auto *edit = new QLineEdit;
        TaverinAuthTextField field(edit, "Password", "hint", "lock_outline", true,
                                   TaverinAuthTextField::InputKind::text, TaverinAuthTextField::EnterAction::done, {});
        QVERIFY(field.isObscured());
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The action's data holds the name of the icon for the current state: "visibility" while
        // the text is hidden, "visibility_off" while it is shown.
        QCOMPARE(field.obscureToggle()->data().toString(), QStringLiteral("visibility"));
        // The line edit's button for the toggle reads with what it does.
        QToolButton *toggleButton = nullptr;
        // QLineEdit creates a tool button for an action placed in it. The button is found through
        // its default action, since the field hands out just the action.
        for (QToolButton *button : edit->findChildren<QToolButton *>())
            if (button->defaultAction() == field.obscureToggle())
                toggleButton = button;
        QVERIFY(toggleButton);
        // Queries the interface anew on each call, so the name read after a toggle is the current
        // one.
        auto spokenName = [&] { return QAccessible::queryAccessibleInterface(toggleButton)->text(QAccessible::Name); };
        QCOMPARE(spokenName(), QStringLiteral("Show password"));
        field.obscureToggle()->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(field.obscureToggle()->data().toString(), QStringLiteral("visibility_off"));
        QCOMPARE(spokenName(), QStringLiteral("Hide password"));
        field.obscureToggle()->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(edit->inputMethodHints() & Qt::ImhNoPredictiveText);

        auto *plain = new QLineEdit;
        TaverinAuthTextField open(plain, "Email", "hint", "mail_outline", false,
                                  TaverinAuthTextField::InputKind::emailAddress,
                                  TaverinAuthTextField::EnterAction::next, {});
        // A field that is not secret has no toggle at all, so callers must expect null here.
        QCOMPARE(open.obscureToggle(), nullptr);
        QCOMPARE(plain->echoMode(), QLineEdit::Normal);
    }

    void busyButtonIgnoresClicks()
    {
        int presses = 0;
        TaverinAuthButton button("Sign In", true, [&] { ++presses; });
        button.resize(300, 46);
        // Shown first because isVisible() is false for a child of a hidden widget, and the spinner
        // checks below would then prove nothing.
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, 0);
        QVERIFY(button.findChild<QWidget *>()->isVisible()); // the spinner
        button.setLoading(false);
        // The spinner is the first child widget that findChild meets. It is hidden and not deleted
        // when loading ends, so the lookup still finds it.
        QVERIFY(!button.findChild<QWidget *>()->isVisible());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, 1);
        TaverinAuthButton inert("Go", false, {});
        QTest::mouseClick(&inert, Qt::LeftButton); // nothing to call, nothing happens
    }

    // With the keyboard focus the button draws a ring inside its rounded edge: the
    // picture differs near the edge, the corners outside the shape stay untouched.
    void focusedButtonShowsARing()
    {
        QWidget window;
        // A second widget to hold the focus, so the first picture shows the button without it.
        auto *other = new QLineEdit(&window);
        auto *button = new TaverinAuthButton("Sign In", false, {}, &window);
        button->setGeometry(0, 40, 300, 46);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage focused = button->grab().toImage();
        // On a high-density display the grabbed image has more pixels than the widget has logical
        // units: at a ratio of 2, the point (150, 3) is read at pixel (300, 6).
        const qreal ratio = focused.devicePixelRatio();
        auto pixel = [ratio](const QImage &image, int x, int y) {
            return image.pixelColor(int(x * ratio), int(y * ratio));
        };
        QVERIFY(pixel(focused, 150, 3) != pixel(plain, 150, 3));  // the ring, at the top edge
        QCOMPARE(pixel(focused, 150, 23), pixel(plain, 150, 23)); // the middle is as before
    }

    void signInValidatesBeforeSending()
    {
        // The third argument is a message from an earlier step, shown as a banner from the start.
        LoginScreen screen([] {}, [] {}, QStringLiteral("Password reset successfully."));
        screen.show();
        QCOMPARE(shownBanners(&screen).size(), 1);
        QCOMPARE(screen.successMessage(), std::optional<QString>("Password reset successfully."));
        QCOMPARE(screen.findChild<TaverinAuthScaffold *>()->title(), QStringLiteral("Welcome back"));
        type(&screen, "email", "not-an-address");
        // One click checks both fields, so each shows its own error. The old success banner goes
        // away even though nothing is sent.
        click(&screen, "signInButton");
        QVERIFY(shownBanners(&screen).isEmpty());
        QCOMPARE(fieldOf(&screen, "email")->errorText(), QStringLiteral("Please provide a valid email address"));
        QCOMPARE(fieldOf(&screen, "password")->errorText(), QStringLiteral("Password is required"));
        QCOMPARE(requests("/auth/login"), 0);

        LoginScreen plain([] {}, [] {}, std::nullopt);
        QVERIFY(shownBanners(&plain).isEmpty());
    }

    void rejectedSignInShowsTheServerMessage()
    {
        LoginScreen screen([] {}, [] {}, std::nullopt);
        screen.show();
        type(&screen, "email", "  demo@example.com ");
        type(&screen, "password", "wrong");
        // Awaiting the coroutine instead of clicking lets the test continue exactly when the
        // answer has been handled.
        AwaitTask::run(screen._submit());
        QCOMPARE(screen.errorMessage(), std::optional<QString>("Invalid email or password"));
        QCOMPARE(shownBanners(&screen).size(), 1);
        QVERIFY(!screen.isLoading());
        QCOMPARE(child<QLineEdit>(&screen, "email")->text(), QStringLiteral("  demo@example.com "));
        QCOMPARE(child<QLineEdit>(&screen, "password")->text(), QStringLiteral("wrong"));
        QCOMPARE(m_server.requests(FakeVendorAuth::path("/auth/login")).first().json().value("email").toString(),
                 QStringLiteral("demo@example.com"));
    }

    void signInSucceedsThroughTheSession()
    {
        LoginScreen screen([] {}, [] {}, std::nullopt);
        type(&screen, "email", FakeVendorAuth::demoAccount().email);
        type(&screen, "password", FakeVendorAuth::demoAccount().password);
        AwaitTask::run(screen._submit());
        // The screen reports success through the session's status; neither of its two callbacks
        // takes part.
        QCOMPARE(session()->status(), AuthStatus::authenticated);
        QVERIFY(shownBanners(&screen).isEmpty());
        QVERIFY(!screen.isLoading());
    }

    void linksAreInertWhileARequestRuns()
    {
        // The server holds the request open, so it ends through the 300 ms account timeout set in
        // initTestCase.
        m_server.reply("POST", FakeVendorAuth::path("/auth/login"), ScriptedResponse::stall());
        int creates = 0;
        int forgots = 0;
        LoginScreen screen([&] { ++creates; }, [&] { ++forgots; }, std::nullopt);
        screen.show();
        type(&screen, "email", "a@b.co");
        type(&screen, "password", "x");
        // A QCoro task starts running when it is called and returns at its first suspension. The
        // loading state is therefore visible on the next line, with the request still open.
        auto run = screen._submit();
        QVERIFY(screen.isLoading());
        QVERIFY(child<TaverinAuthButton>(&screen, "signInButton")->isLoading());
        click(&screen, "forgotPasswordLink");
        click(&screen, "createAccountLink");
        QCOMPARE(creates + forgots, 0);
        AwaitTask::run(std::move(run));
        QCOMPARE(screen.errorMessage(), std::optional<QString>("Request timed out. Check your connection."));
        // The same link works again once the request has ended, which shows that the earlier
        // silence came from the loading state.
        click(&screen, "createAccountLink");
        QCOMPARE(creates, 1);
    }

    void screenClosedDuringSignIn()
    {
        m_server.on("POST", FakeVendorAuth::path("/auth/login"), [](const RecordedRequest &) {
            auto answer = ScriptedResponse::json(401, QJsonObject{{"message", "late"}});
            // Long enough for the screen to be deleted before the answer arrives.
            answer.delayMs = 50;
            return answer;
        });
        // Allocated on the heap so that it can be deleted while its coroutine is suspended.
        auto *screen = new LoginScreen([] {}, [] {}, std::nullopt);
        type(screen, "email", "a@b.co");
        type(screen, "password", "x");
        auto run = screen->_submit();
        delete screen;
        AwaitTask::run(std::move(run)); // the late answer touches nothing
    }

    // Three attempts in turn: a name too short to be sent, an address that is already registered,
    // and a valid one. The last continues from the second, with just the address changed.
    void registration()
    {
        int signIns = 0;
        RegisterScreen screen([&] { ++signIns; });
        screen.show();
        QCOMPARE(screen.findChild<TaverinAuthScaffold *>()->subtitle(),
                 QStringLiteral("Usernames are alphanumeric, 3–30 characters"));
        type(&screen, "username", "x");
        click(&screen, "createAccountButton");
        QCOMPARE(fieldOf(&screen, "username")->errorText(), QStringLiteral("Username must be at least 3 characters"));
        QCOMPARE(requests("/auth/register"), 0);

        type(&screen, "username", " pixelartist7 ");
        type(&screen, "email", " demo@example.com ");
        type(&screen, "password", " Secret123 ");
        AwaitTask::run(screen._submit());
        QCOMPARE(screen.errorMessage(), std::optional<QString>("Registration failed: Email already registered."));

        type(&screen, "email", " pixel@example.com ");
        AwaitTask::run(screen._submit());
        QCOMPARE(session()->status(), AuthStatus::authenticated);
        QVERIFY(shownBanners(&screen).isEmpty());
        // Two registrations reached the server, so last() picks the successful one. User name and
        // address arrive trimmed, but the password keeps its spaces, because they can be part of
        // it.
        const QJsonObject body = m_server.requests(FakeVendorAuth::path("/auth/register")).last().json();
        QCOMPARE(body.value("username").toString(), QStringLiteral("pixelartist7"));
        QCOMPARE(body.value("email").toString(), QStringLiteral("pixel@example.com"));
        QCOMPARE(body.value("password").toString(), QStringLiteral(" Secret123 "));
        // A successful registration does not call the sign-in callback; that is left to the link.
        QCOMPARE(signIns, 0);
        click(&screen, "signInLink");
        QCOMPARE(signIns, 1);
    }

    // Follows one screen through the whole reset: asking for a code, the countdown, asking again,
    // the checks on the new password, a refused code and the final change. The steps build on each
    // other, so their order has to stay.
    void passwordReset()
    {
        QStringList completed;
        ForgotPasswordScreen screen([] {}, [&](QString text) { completed << text; });
        // The countdown holds still until its first values are read (a 5 ms tick may come
        // before them on a loaded machine), then runs fast.
        screen.cooldownTick = 1h;
        screen.show();
        auto *scaffold = screen.findChild<TaverinAuthScaffold *>();
        QCOMPARE(scaffold->title(), QStringLiteral("Reset password"));

        type(&screen, "email", "nope");
        click(&screen, "sendCodeButton");
        QCOMPARE(fieldOf(&screen, "email")->errorText(), QStringLiteral("Please provide a valid email address"));
        QCOMPARE(requests("/auth/forgot-password"), 0);

        const QString address = FakeVendorAuth::demoAccount().email;
        // The surrounding spaces must be gone from the subtitle and the banner, which quote the
        // bare address.
        type(&screen, "email", "  " + address + " ");
        AwaitTask::run(screen._requestOtp());
        QVERIFY(screen.codeSent());
        QCOMPARE(scaffold->title(), QStringLiteral("Enter reset code"));
        QCOMPARE(scaffold->subtitle(), "Enter the 6-digit code sent to " + address);
        QCOMPARE(screen.successMessage(), std::optional<QString>("We sent a 6-digit code to " + address + "."));
        auto *resend = child<TaverinAuthLink>(&screen, "resendLink");
        // A successful request starts the countdown at 60, and the link stays disabled until it
        // reaches zero.
        QCOMPARE(screen.resendCooldown(), 60);
        QCOMPARE(resend->text(), QStringLiteral("Resend in 60s"));
        QVERIFY(!resend->isEnabled());
        screen.cooldownTick = 5ms;
        // The running countdown still waits on its one-hour tick, so it is started again with the
        // short one. Sixty ticks of 5 ms take about 300 ms, well within the limit of five seconds.
        screen._startCooldown();
        QTRY_COMPARE_WITH_TIMEOUT(resend->text(), QStringLiteral("Resend code"), 5000);
        QVERIFY(resend->isEnabled());
        QCOMPARE(screen.resendCooldown(), 0);
        QVERIFY(!screen.cooldownRunning());

        // Resend: the same address again, a fresh banner text and countdown.
        m_server.replyJson("POST", FakeVendorAuth::path("/auth/forgot-password"), 200, {{"message", "Sent again."}});
        // Slowed down again, so the fresh value of 60 can be read before it drops.
        screen.cooldownTick = 1h;
        click(&screen, "resendLink");
        // The click starts a request whose task the test does not hold, so the result is polled
        // for. The server's own message replaces the standard banner text.
        QTRY_COMPARE(screen.successMessage(), std::optional<QString>("Sent again."));
        QCOMPARE(screen.resendCooldown(), 60);
        QCOMPARE(
            m_server.requests(FakeVendorAuth::path("/auth/forgot-password")).last().json().value("email").toString(),
            address);

        // Confirmation rules.
        type(&screen, "code", "123456");
        type(&screen, "newPassword", "Newpass12");
        // The code and new password are already valid here, so the missing confirmation is the one
        // thing to complain about.
        click(&screen, "resetPasswordButton");
        QCOMPARE(fieldOf(&screen, "confirmPassword")->errorText(), QStringLiteral("Please confirm your password"));
        type(&screen, "confirmPassword", "Newpass13");
        click(&screen, "resetPasswordButton");
        QCOMPARE(fieldOf(&screen, "confirmPassword")->errorText(), QStringLiteral("Passwords do not match"));
        // Neither the missing nor the differing confirmation led to a request.
        QCOMPARE(requests("/auth/reset-password"), 0);

        // A rejected code keeps the step and the fields.
        type(&screen, "code", "000000");
        type(&screen, "confirmPassword", "Newpass12");
        // The code has the right length and both passwords match, so the form lets it through and
        // the refusal comes from the vendor.
        AwaitTask::run(screen._submitReset());
        QCOMPARE(screen.errorMessage(), std::optional<QString>("Invalid or expired verification code"));
        QVERIFY(screen.codeSent());
        QCOMPARE(child<QLineEdit>(&screen, "newPassword")->text(), QStringLiteral("Newpass12"));

        type(&screen, "code", " 123456 ");
        AwaitTask::run(screen._submitReset());
        // Compared as a list, so a callback that ran twice would fail as well.
        QCOMPARE(completed, QStringList{"Your password was changed. Sign in with it."});
        QVERIFY(shownBanners(&screen).isEmpty());
        QCOMPARE(m_vendor->account(address)->password, QStringLiteral("Newpass12"));
    }

    // Every link of the signed-out screens is reached with Tab, after the fields.
    void tabReachesTheLinks_data()
    {
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("sign-in") << "login" << QStringList{"forgotPasswordLink", "createAccountLink"};
        QTest::newRow("registration") << "register" << QStringList{"signInLink"};
        QTest::newRow("password reset") << "forgot" << QStringList{"signInLink"};
    }
    void tabReachesTheLinks()
    {
        QFETCH(QString, screenName);
        QFETCH(QStringList, links);
        std::unique_ptr<QWidget> screen;
        if (screenName == "login")
            screen = std::make_unique<LoginScreen>([] {}, [] {}, std::nullopt);
        else if (screenName == "register")
            screen = std::make_unique<RegisterScreen>([] {});
        else
            screen = std::make_unique<ForgotPasswordScreen>([] {}, [](QString) {});
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QStringList reached;
        // The focus chain is a ring through the window's widgets, so the walk starts at the first
        // line edit and ends when it comes back to it.
        QWidget *start = screen->findChild<QLineEdit *>();
        for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
            // The same conditions under which Tab stops at a widget: visible, enabled and with Tab
            // in its focus policy. A link that takes the focus by click alone is not collected.
            if (w->isVisibleTo(screen.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                reached << w->objectName();
        }
        // Checks presence and names the missing link in the failure text.
        for (const QString &link : links)
            QVERIFY2(reached.contains(link), qPrintable(link + " is not reached with Tab"));
    }

    // Keyboard paths of the sign-in, as "action → who has the focus": the focus never ends
    // nowhere or on a container; a form found wanting moves it to the first field that
    // needs input; "Show password" follows its field in the Tab order and shows its ring.
    void signInFocusPaths_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("start"); // the field the keys go to
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("focused"); // accessible name of the focus widget after
        const QString demo = FakeVendorAuth::demoAccount().email;
        QTest::newRow("Tab from the password") << demo << "password" << QList<int>{Qt::Key_Tab} << "Show password";
        QTest::newRow("Enter on an empty password") << demo << "password" << QList<int>{Qt::Key_Return} << "Password";
        QTest::newRow("Enter on an empty password, then Tab")
            << demo << "password" << QList<int>{Qt::Key_Return, Qt::Key_Tab} << "Show password";
        // The keys go to the password, yet the focus must land on the email, since that is the
        // first field with an error.
        QTest::newRow("Enter with both fields empty") << ""
                                                      << "password" << QList<int>{Qt::Key_Return} << "Email";
        // Enter in the email field moves on to the password and does not submit, so no error moves
        // the focus back.
        QTest::newRow("Enter in an empty email") << ""
                                                 << "email" << QList<int>{Qt::Key_Return} << "Password";
        QTest::newRow("Shift+Tab from Show password")
            << demo << "password" << QList<int>{Qt::Key_Tab, Qt::Key_Backtab} << "Password";
    }

    void signInFocusPaths()
    {
        QFETCH(QString, email);
        QFETCH(QString, start);
        QFETCH(QList<int>, keys);
        QFETCH(QString, focused);
        LoginScreen screen([] {}, [] {}, std::nullopt);
        screen.show();
        screen.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the keys below would
        // have no target.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        type(&screen, "email", email);
        child<QLineEdit>(&screen, qPrintable(start))->setFocus(Qt::TabFocusReason);
        // The focus widget is looked up again for each key, so a second key goes to wherever the
        // first one led. In the last row Tab moves to "Show password" and Shift+Tab returns from
        // there.
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QWidget *now = QApplication::focusWidget();
        QVERIFY2(now, "nothing has the focus");
        QCOMPARE(QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name), focused);
        // The password is empty in every row, so pressing Enter must not send anything.
        QCOMPARE(requests("/auth/login"), 0);
        if (focused == QLatin1String("Show password")) {
            // Two pictures of the same toggle, with and without the focus, must differ; that
            // difference is the ring.
            const QImage ring = now->grab().toImage();
            now->clearFocus();
            QVERIFY2(now->grab().toImage() != ring, "the focused toggle looks as it does without the focus");
        }
    }

    // The field to type in next has the focus when a step of the reset shows.
    void stepSwitchFocusesItsField()
    {
        ForgotPasswordScreen screen([] {}, [](QString) {});
        screen.cooldownTick = 1h;
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        type(&screen, "email", FakeVendorAuth::demoAccount().email);
        AwaitTask::run(screen._requestOtp());
        QVERIFY(screen.codeSent());
        // Polled, because the focus may move a little after the request's task has ended.
        QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(&screen, "code"));
        click(&screen, "changeEmailLink");
        QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(&screen, "email"));
    }

    void changeEmailKeepsTheAddressAndTheCooldown()
    {
        ForgotPasswordScreen screen([] {}, [](QString) {});
        screen.cooldownTick = 1h;
        type(&screen, "email", "demo@example.com");
        AwaitTask::run(screen._requestOtp());
        click(&screen, "changeEmailLink");
        QVERIFY(!screen.codeSent());
        QVERIFY(shownBanners(&screen).isEmpty());
        QCOMPARE(child<QLineEdit>(&screen, "email")->text(), QStringLiteral("demo@example.com"));
        // Going back a step hides the banner and leaves the countdown running. With a tick of one
        // hour the value cannot drop during the test, so it is compared with exactly 60.
        QVERIFY(screen.cooldownRunning());
        QCOMPARE(screen.resendCooldown(), 60);
    }

    void resetLinksInertWhileLoading()
    {
        m_server.reply("POST", FakeVendorAuth::path("/auth/forgot-password"), ScriptedResponse::stall());
        int signIns = 0;
        ForgotPasswordScreen screen([&] { ++signIns; }, [](QString) {});
        screen.show();
        type(&screen, "email", "demo@example.com");
        // The button is busy as soon as this call returns, since the task runs up to its first
        // suspension.
        auto run = screen._requestOtp();
        QVERIFY(child<TaverinAuthButton>(&screen, "sendCodeButton")->isLoading());
        click(&screen, "signInLink");
        QCOMPARE(signIns, 0);
        AwaitTask::run(std::move(run));
        QCOMPARE(screen.errorMessage(), std::optional<QString>("Request timed out. Check your connection."));
        // A timed-out request keeps the screen on its first step, where the address can be sent
        // again.
        QVERIFY(!screen.codeSent());
    }

    void leavingDuringTheCountdownStopsIt()
    {
        auto *screen = new ForgotPasswordScreen([] {}, [](QString) {});
        screen->cooldownTick = 5ms;
        // Started directly, without asking for a code, because just the timer matters here.
        screen->_startCooldown();
        QVERIFY(screen->cooldownRunning());
        delete screen;
        // Six ticks of 5 ms would fall into this wait if the countdown outlived the screen.
        QTest::qWait(30); // deliberate: no tick reaches the gone screen
    }
};

// Creates a full QApplication, which the widgets, focus and accessibility checks need.
QTEST_MAIN(TestAuthScreens)
#include "tst_auth_screens.moc"
