// The signed-out screens' secret fields as assistive technology hears them while a user
// types: one bullet a character, never the characters, masked or shown.
#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include <functional>
#include <memory>

#include "fixtures/accessibility_listener.h"
#include "fixtures/accessible_texts.h"
#include "fixtures/fake_keychain.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/auth/taverin_auth_text_field.h"

namespace {

using MakeScreen = std::function<QWidget *()>;

// True for an empty string as well, so an update that carries no text passes; a test that needs a
// bullet to be there has to compare for it.
bool onlyBullets(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QChar(0x2022); });
}

// Climbs exactly two parents from the line edit to the field that wraps it. With another nesting
// depth the cast yields null, and the caller uses the result unchecked.
TaverinAuthTextField *fieldOf(QLineEdit *input)
{
    return qobject_cast<TaverinAuthTextField *>(input->parentWidget()->parentWidget());
}

} // namespace

// Lets the factory travel through a QTest data column. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(MakeScreen)

class TestSecretFields : public QObject
{
    Q_OBJECT
    TempHome m_home;
    FakeKeychain m_keychain;

private slots:
    void initTestCase()
    {
        AccessibilityListener::install();
        TaverinTheme::apply(TaverinTheme::dark());
    }

    void init() { AccessibilityListener::clear(); }

    void typedSecretsStayOffTheBus_data()
    {
        QTest::addColumn<MakeScreen>("makeScreen");
        QTest::addColumn<QString>("input");
        // The rows carry factories rather than widgets, so each screen is built inside its own
        // row, after init() has cleared the listener.
        const MakeScreen login = [] { return new LoginScreen([] {}, [] {}, std::nullopt); };
        const MakeScreen registration = [] { return new RegisterScreen([] {}); };
        const MakeScreen reset = [] { return new ForgotPasswordScreen([] {}, [](QString) {}); };
        QTest::newRow("sign-in password") << login << QStringLiteral("password");
        QTest::newRow("registration password") << registration << QStringLiteral("password");
        QTest::newRow("reset new password") << reset << QStringLiteral("newPassword");
        QTest::newRow("reset confirmation") << reset << QStringLiteral("confirmPassword");
    }

    void typedSecretsStayOffTheBus()
    {
        QFETCH(MakeScreen, makeScreen);
        QFETCH(QString, input);
        std::unique_ptr<QWidget> screen(makeScreen());
        screen->resize(900, 800);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        auto *edit = screen->findChild<QLineEdit *>(input);
        QVERIFY(edit);
        // Drops what building and showing the screen announced, so the first insertion found below
        // belongs to the first key.
        AccessibilityListener::clear();

        // Typed masked, a character taken back, a selection typed over, then typed while
        // the toggle shows the text on screen, and a paste.
        QTest::keyClicks(edit, QStringLiteral("halve"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Four characters are left after the backspace; the Q replaces them all, so removed text
        // is announced here too.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Q7"));
        fieldOf(edit)->obscureToggle()->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(edit, QStringLiteral("zy"));
        // Seven characters arrive in one step, as in a paste, without touching the clipboard.
        edit->insert(QStringLiteral("Secret9"));
        // 2 + 2 + 7 = 11 characters, the length that the accessibility checks below count on.
        QCOMPARE(edit->text(), QStringLiteral("Q7zySecret9"));

        const QList<HeardUpdate> inserts = AccessibilityListener::of(edit, QAccessible::TextInserted);
        // The five keys of "halve" reach this bound on their own. It also keeps the loop below
        // from passing because nothing was heard.
        QVERIFY(inserts.size() >= 5);
        // Goes through updates of every type, not just insertions, so text reported as removed or
        // replaced must be bullets too.
        for (const HeardUpdate &update : AccessibilityListener::updates()) {
            for (const QString &text : update.texts) {
                if (update.object == edit)
                    QVERIFY2(onlyBullets(text),
                             qPrintable(QStringLiteral("heard \"%1\" (update %2)").arg(text).arg(int(update.type))));
            }
        }
        // The "h" must be heard as exactly one bullet; onlyBullets() alone would let silence
        // through.
        QCOMPARE(inserts.first().texts, QStringList{QStringLiteral("\u2022")});

        // What a screen reader reads of the field: its label, the password role, bullets.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
        // The toggle was never switched back, so all of these reads happen while the characters
        // are visible on screen.
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().passwordEdit);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        QCOMPARE(iface->text(QAccessible::Value), QString(11, QChar(0x2022)));
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 11);
        QCOMPARE(text->text(0, text->characterCount()), QString(11, QChar(0x2022)));
        QCOMPARE(text->cursorPosition(), 11);
        // Searches the whole screen, since a label or another widget could repeat the secret even
        // when the field itself hides it.
        for (const AccessibleText &read : accessibleTexts(screen.get()))
            QVERIFY2(!read.text.contains(QStringLiteral("Secret")) && !read.text.contains(QStringLiteral("Q7")),
                     qPrintable(read.carrier + QStringLiteral(": ") + read.text));
    }

    // Fields that hold no secret still tell what was typed.
    void otherFieldsKeepTheirText()
    {
        LoginScreen screen([] {}, [] {}, std::nullopt);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *edit = screen.findChild<QLineEdit *>(QStringLiteral("email"));
        AccessibilityListener::clear();
        QTest::keyClicks(edit, QStringLiteral("ab"));
        const QList<HeardUpdate> inserts = AccessibilityListener::of(edit, QAccessible::TextInserted);
        // One update for each key, and the second holds just the new "b", not the whole "ab".
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(inserts.at(1).texts, QStringList{QStringLiteral("b")});
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->textInterface()->text(0, 2), QStringLiteral("ab"));
    }
};

QTEST_MAIN(TestSecretFields)
#include "tst_secret_fields.moc"
