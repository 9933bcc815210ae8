// Toasts, floating notices and the signed-out forms' banners as a screen reader meets
// them: notifications named by their text, announced when they show.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <functional>
#include <memory>

#include "fixtures/accessibility_listener.h"
#include "theme/taverin_theme.h"
#include "widgets/auth/taverin_auth_banner.h"
#include "widgets/auth/taverin_auth_text_field.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"

namespace {

// Shows a notice in `window` and returns the widget that should announce it.
using ShowNotice = std::function<QWidget *(QWidget *window)>;

// Looks only among the window's direct children, by object name. Gives null when no notice is
// there, which the test body checks before using it.
QWidget *floatingNotice(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("BottomNotice"), Qt::FindDirectChildrenOnly);
}

// Makes an empty banner owned by `window`. The cast gives both branches of the conditional the
// same base pointer type.
TaverinAuthBanner *banner(QWidget *window, bool error)
{
    TaverinAuthBanner *made = error ? static_cast<TaverinAuthBanner *>(new TaverinAuthErrorBanner(QString(), window))
                                    : new TaverinAuthSuccessBanner(QString(), window);
    // Starts hidden, so that it is showMessage that brings it up and causes the announcement being
    // counted.
    made->hide();
    return made;
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope.
Q_DECLARE_METATYPE(ShowNotice)

class TestAccessibleNotices : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase()
    {
        AccessibilityListener::install();
        TaverinTheme::apply(TaverinTheme::dark());
    }

    // Runs before every row, so each one gets a fresh window with no notices left from the row
    // before.
    void init()
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Comes last, so that events from the window's own appearance are not counted as the
        // notice's.
        AccessibilityListener::clear();
    }

    void cleanup()
    {
        // The current toast is reached through AppToast, not through the window, so it is ended
        // here while the window it was shown over still exists.
        AppToast::dismiss();
        window.reset();
    }

    // QtTest calls this before init(), when the row's window does not exist yet. The rows
    // therefore store functions that are given the window later, rather than widgets.
    void announcedWhenShown_data()
    {
        QTest::addColumn<ShowNotice>("showNotice");
        QTest::addColumn<QString>("name");
        // Wrapped in ShowNotice because a bare lambda has a type of its own and would not match
        // the column. Without a title, the kind of toast leads the name, here "Error: ".
        QTest::newRow("error toast") << ShowNotice([](QWidget *w) {
            AppToast::showError(w, QStringLiteral("Cannot generate: no model is loaded"));
            return AppToast::current();
        }) << QStringLiteral("Error: Cannot generate: no model is loaded");
        // A given title takes the place of the kind at the front of the name.
        QTest::newRow("success toast with a title") << ShowNotice([](QWidget *w) {
            AppToast::showSuccess(w, QStringLiteral("Your GPU is ready."), QStringLiteral("Instance Provisioned"));
            return AppToast::current();
        }) << QStringLiteral("Instance Provisioned: Your GPU is ready.");
        QTest::newRow("info toast") << ShowNotice([](QWidget *w) {
            AppToast::showInfo(w, QStringLiteral("Checking the engine"));
            return AppToast::current();
        }) << QStringLiteral("Information: Checking the engine");
        QTest::newRow("floating notice") << ShowNotice([](QWidget *w) {
            BottomNotice::show(w, QStringLiteral("Model paths saved."));
            return floatingNotice(w);
        }) << QStringLiteral("Model paths saved.");
        // A notice that replaces the one showing is announced too, though it never hid.
        QTest::newRow("floating notice replaced") << ShowNotice([](QWidget *w) {
            BottomNotice::show(w, QStringLiteral("First"));
            // Drops the first notice's announcement; the one alert expected by the test body must
            // then come from the replacement.
            AccessibilityListener::clear();
            BottomNotice::show(w, QStringLiteral("Saved to Downloads: taverin_1.png"));
            return floatingNotice(w);
        }) << QStringLiteral("Saved to Downloads: taverin_1.png");
        QTest::newRow("sign-in error banner") << ShowNotice([](QWidget *w) {
            TaverinAuthBanner *shown = banner(w, true);
            shown->showMessage(QStringLiteral("Invalid email or password"));
            return shown;
        }) << QStringLiteral("Invalid email or password");
        QTest::newRow("success banner") << ShowNotice([](QWidget *w) {
            TaverinAuthBanner *shown = banner(w, false);
            shown->showMessage(QStringLiteral("Password reset successfully."));
            return shown;
        }) << QStringLiteral("Password reset successfully.");
        QTest::newRow("field message") << ShowNotice([](QWidget *w) {
            auto *field = new TaverinAuthTextField(
                new QLineEdit, QStringLiteral("Password"), QString(), QStringLiteral("lock_outline"), true,
                TaverinAuthTextField::InputKind::text, TaverinAuthTextField::EnterAction::done,
                [](const std::optional<QString> &) {
                    // Refuses whatever it is given, so validate() has a message to show without
                    // any typing.
                    return std::optional<QString>(QStringLiteral("Password is required"));
                },
                {}, w);
            // A child added to a window already on screen stays hidden until shown, and its
            // message would then fail the visibility check.
            field->show();
            field->validate();
            // The announcement is expected from the message widget inside the field, not from the
            // field itself.
            return field->findChild<QWidget *>(QStringLiteral("fieldError"));
        }) << QStringLiteral("Password is required");
    }

    void announcedWhenShown()
    {
        QFETCH(ShowNotice, showNotice);
        QFETCH(QString, name);
        QWidget *notice = showNotice(window.get());
        // QVERIFY leaves the function on failure, so a notice that was not found is never
        // dereferenced below.
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(notice);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Exactly one: zero would leave the notice unspoken, and two would have it read out twice.
        QCOMPARE(AccessibilityListener::of(notice, QAccessible::Alert).size(), 1);
        // What Qt's bridge on Linux turns into "showing", on which Orca speaks a notification.
        QVERIFY(!AccessibilityListener::of(notice, QAccessible::ObjectShow).isEmpty());
    }

    // The forms refresh their banners on every change of state: a banner is announced when
    // it appears or its message changes, not again for the same message.
    void bannerAnnouncesOnlyNews()
    {
        TaverinAuthBanner *shown = banner(window.get(), true);
        shown->showMessage(QStringLiteral("Invalid email or password"));
        shown->showMessage(QStringLiteral("Invalid email or password"));
        // The listener is not cleared between steps, so the counts add up: two calls with the same
        // text give 1, the new text gives 2.
        QCOMPARE(AccessibilityListener::of(shown, QAccessible::Alert).size(), 1);
        shown->showMessage(QStringLiteral("Too many attempts"));
        QCOMPARE(AccessibilityListener::of(shown, QAccessible::Alert).size(), 2);
        QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name),
                 QStringLiteral("Too many attempts"));
        // No message hides the banner.
        shown->showMessage(std::nullopt);
        QVERIFY(shown->isHidden());
        shown->showMessage(QStringLiteral("Too many attempts"));
        // The text is the one shown last, yet the count goes from 2 to 3: after being hidden, a
        // banner that reappears is news again.
        QCOMPARE(AccessibilityListener::of(shown, QAccessible::Alert).size(), 3);
    }
};

// Widgets need a full QApplication, unlike the plain validator tests.
QTEST_MAIN(TestAccessibleNotices)
#include "tst_accessible_notices.moc"
