// The session gate: which child it shows for each status and signed-out view, the
// moves between the signed-out views, and the login message after a reset.
#include <QLabel>
#include <QtTest>

#include "screens/root/auth_gate.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/auth/register_screen.h"
#include "support/temp_home.h"

// The screens the gate builds.
using LoginScreenType = LoginScreen;
using RegisterScreenType = RegisterScreen;
using ForgotPasswordScreenType = ForgotPasswordScreen;
using HomeScreenType = HomeScreen;

// A session the test drives by hand.
class FakeSession : public QObject
{
    Q_OBJECT
public:
    // The lambda in session() reads this on each call, so a test may assign it directly before the
    // gate is built; once a gate exists, set() is the way to change it, because only that emits
    // changed().
    AuthStatus status = AuthStatus::unknown;
    int restores = 0;
    // Makes the restore coroutine fail after it has been counted.
    bool throwOnRestore = false;

    // The status is stored before the signal goes out: a gate answering changed() asks for the
    // status again and would otherwise still read the old one.
    void set(AuthStatus value)
    {
        status = value;
        emit changed();
    }

    // Builds the gate's view of this fake: the object itself, a status reader and a restore
    // coroutine. Both lambdas hold a bare `this`, so the fake must outlive the gate; the tests
    // declare the session first, and locals are destroyed in reverse order.
    AuthGateSession session()
    {
        return {this, [this] { return status; },
                [this]() -> QCoro::Task<void> {
                    // A QCoro task runs at once up to its first suspension, and this body has
                    // none, so the count has gone up by the time the call returns.
                    ++restores;
                    // Thrown inside a coroutine, the exception is kept in the task and does not
                    // leave the call itself.
                    if (throwOnRestore)
                        throw std::runtime_error("restore failed");
                    // Makes the lambda a coroutine even though it awaits nothing.
                    co_return;
                }};
    }

signals:
    void changed();
};

using Child = AuthGate::Child;
// The columns of childPerStatusAndView_data carry these three types through Qt's meta-type system.
Q_DECLARE_METATYPE(AuthStatus)
Q_DECLARE_METATYPE(AuthView)
Q_DECLARE_METATYPE(AuthGate::Child)

class TestAuthGate : public QObject
{
    Q_OBJECT

private:
    // Casts the gate's present child to the screen a test expects. Call it again after every move,
    // since a pointer from an earlier call names the screen that was replaced.
    template<typename T>
    static T *screen(AuthGate &gate)
    {
        auto *typed = qobject_cast<T *>(gate.child());
        Q_ASSERT(typed);
        return typed;
    }

    // Moves a signed-out gate to `view` through the screens' own callbacks.
    static void openView(AuthGate &gate, AuthView view)
    {
        // Both branches start from the login screen, so the gate must be showing it.
        // AuthView::login needs no step: a signed-out gate begins there.
        if (view == AuthView::register_)
            screen<LoginScreenType>(gate)->onCreateAccount();
        else if (view == AuthView::forgotPassword)
            screen<LoginScreenType>(gate)->onForgotPassword();
    }

private slots:
    // The count is checked straight after construction, with no turn of the loop between. The
    // fake's restore leaves the status unknown, hence the splash; the later status change must not
    // start a second restore.
    void restoresOnceWithoutWaiting()
    {
        FakeSession session;
        AuthGate gate(true, {}, nullptr, session.session());
        QCOMPARE(session.restores, 1);
        QCOMPARE(gate.currentChild(), Child::splash);
        session.set(AuthStatus::unauthenticated);
        QCOMPARE(gate.currentChild(), Child::login);
        QCOMPARE(session.restores, 1);
    }

    // The view counts only when signed out: register_ with an unknown status still gives the
    // splash, and forgotPassword with an authenticated one gives home.
    void childPerStatusAndView_data()
    {
        QTest::addColumn<AuthView>("view");
        QTest::addColumn<AuthStatus>("status");
        QTest::addColumn<Child>("child");
        QTest::newRow("unknown") << AuthView::login << AuthStatus::unknown << Child::splash;
        QTest::newRow("unknown while on register") << AuthView::register_ << AuthStatus::unknown << Child::splash;
        QTest::newRow("authenticated") << AuthView::login << AuthStatus::authenticated << Child::home;
        QTest::newRow("authenticated from forgot password")
            << AuthView::forgotPassword << AuthStatus::authenticated << Child::home;
        QTest::newRow("signed out, login") << AuthView::login << AuthStatus::unauthenticated << Child::login;
        QTest::newRow("signed out, register") << AuthView::register_ << AuthStatus::unauthenticated << Child::register_;
        QTest::newRow("signed out, forgot password")
            << AuthView::forgotPassword << AuthStatus::unauthenticated << Child::forgotPassword;
    }

    void childPerStatusAndView()
    {
        QFETCH(AuthView, view);
        QFETCH(AuthStatus, status);
        QFETCH(Child, child);
        FakeSession session;
        // Signed out first, whatever the row's status, because openView needs a login screen to
        // work from.
        session.status = AuthStatus::unauthenticated;
        AuthGate gate(true, {}, nullptr, session.session());
        openView(gate, view);
        QCOMPARE(gate.view(), view);
        // In the signed-out rows this announces the status the gate already has, so the child must
        // stay the one openView chose.
        session.set(status);
        QCOMPARE(gate.currentChild(), child);
        QVERIFY(gate.child() && gate.child()->parentWidget() == &gate);
        if (child == Child::splash)
            QCOMPARE(gate.child()->objectName(), QStringLiteral("AuthSplash"));
    }

    // Follows the message from onResetComplete into the gate, and from there into the
    // initialMessage of the newly built login screen.
    void loginShowsTheResetMessage()
    {
        FakeSession session;
        session.status = AuthStatus::unauthenticated;
        AuthGate gate(true, {}, nullptr, session.session());
        QVERIFY(screen<LoginScreenType>(gate)->initialMessage.has_value() == false);

        screen<LoginScreenType>(gate)->onForgotPassword();
        QCOMPARE(gate.currentChild(), Child::forgotPassword);
        const QString message = QStringLiteral("Your password has been reset. Please sign in.");
        screen<ForgotPasswordScreenType>(gate)->onResetComplete(message);
        QCOMPARE(gate.currentChild(), Child::login);
        QCOMPARE(gate.loginMessage(), message);
        QCOMPARE(screen<LoginScreenType>(gate)->initialMessage.value_or(QString()), message);

        // To registration and back: the message is gone.
        screen<LoginScreenType>(gate)->onCreateAccount();
        QCOMPARE(gate.currentChild(), Child::register_);
        // Already null while registration shows: leaving the login view clears it, not the return.
        QVERIFY(gate.loginMessage().isNull());
        screen<RegisterScreenType>(gate)->onSignIn();
        QCOMPARE(gate.currentChild(), Child::login);
        QVERIFY(screen<LoginScreenType>(gate)->initialMessage.has_value() == false);
    }

    // onSignIn carries no message, unlike onResetComplete, so the new login screen's optional must
    // be unset and not merely hold an empty string.
    void signInFromForgotPasswordChangesOnlyTheView()
    {
        FakeSession session;
        session.status = AuthStatus::unauthenticated;
        AuthGate gate(true, {}, nullptr, session.session());
        screen<LoginScreenType>(gate)->onForgotPassword();
        screen<ForgotPasswordScreenType>(gate)->onSignIn();
        QCOMPARE(gate.currentChild(), Child::login);
        QVERIFY(screen<LoginScreenType>(gate)->initialMessage.has_value() == false);
    }

    // The gate holds the view and the message, so both outlast the screens that home replaces.
    void viewAndMessageSurviveASession()
    {
        FakeSession session;
        session.status = AuthStatus::unauthenticated;
        AuthGate gate(true, {}, nullptr, session.session());
        screen<LoginScreenType>(gate)->onForgotPassword();
        screen<ForgotPasswordScreenType>(gate)->onResetComplete(QStringLiteral("Reset done."));
        session.set(AuthStatus::authenticated);
        QCOMPARE(gate.currentChild(), Child::home);
        session.set(AuthStatus::unauthenticated);
        QCOMPARE(gate.currentChild(), Child::login);
        QCOMPARE(screen<LoginScreenType>(gate)->initialMessage.value_or(QString()), QStringLiteral("Reset done."));

        screen<LoginScreenType>(gate)->onCreateAccount();
        // Signing in and out again from registration leads back to registration, not to login.
        session.set(AuthStatus::authenticated);
        session.set(AuthStatus::unauthenticated);
        QCOMPARE(gate.currentChild(), Child::register_);
    }

    void notificationsThatChangeNothingKeepTheChild()
    {
        FakeSession session;
        session.status = AuthStatus::authenticated;
        bool toggled = false;
        AuthGate gate(
            true, [&] { toggled = true; }, nullptr, session.session());
        // A QPointer turns null when its widget is destroyed, which shows a rebuild that a raw
        // pointer would hide.
        QPointer<QWidget> home = gate.child();
        emit session.changed(); // e.g. a profile refresh
        emit session.changed();
        // Deferred deletions normally wait for the event loop. Delivering them here makes a child
        // scheduled for deletion disappear now, so the next check would notice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(home);
        QCOMPARE(gate.child(), home.data());

        // A theme change reaches the same workspace, with the toggle handed on unchanged.
        gate.setIsDark(false);
        QCOMPARE(gate.child(), home.data());
        QVERIFY(!screen<HomeScreenType>(gate)->isDark());
        screen<HomeScreenType>(gate)->onToggleTheme();
        QVERIFY(toggled);
    }

    void replacedScreensAreDeletedLater()
    {
        FakeSession session;
        session.status = AuthStatus::unauthenticated;
        AuthGate gate(true, {}, nullptr, session.session());
        QPointer<QWidget> login = gate.child();
        // The login screen's own callback replaces it: it must survive the call.
        screen<LoginScreenType>(gate)->onCreateAccount();
        // Still alive after its callback has returned: deleting it on the spot would destroy the
        // screen inside its own call. QTRY_VERIFY below then turns the loop, and the deferred
        // deletion takes place.
        QVERIFY(login);
        QVERIFY(!login->isVisible());
        QTRY_VERIFY(!login);
    }

    // The constructor must return normally although the restore throws. The status is still
    // unknown, so the splash stays.
    void failedRestoreIsContained()
    {
        FakeSession session;
        session.throwOnRestore = true;
        AuthGate gate(true, {}, nullptr, session.session());
        QCOMPARE(session.restores, 1);
        QCOMPARE(gate.currentChild(), Child::splash);
    }

    void usesTheSessionServiceByDefault()
    {
        // Declared before the gate, so the default session service finds this home from its first
        // look and the home outlives the gate.
        TempHome home; // no stored session anywhere
        AuthGate gate(true, {});
        // The real restore may finish on later turns of the loop, so the login screen is polled
        // for, up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(gate.currentChild() == Child::login, 15000);
    }
};

// QTEST_MAIN supplies the application object widgets need; the moc include must follow because the
// Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestAuthGate)
#include "tst_auth_gate.moc"
