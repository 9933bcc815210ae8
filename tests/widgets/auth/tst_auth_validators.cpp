/*
 * Checks the sign-in form rules from one table: each row names a rule, a text and the message
 * expected back, and a single test body runs them all. A rule takes an optional text and returns
 * an optional message, where no value means the text is accepted. The rows pin boundaries,
 * trimming and non-ASCII input, and a separate test passes an absent text.
 */
#include <QtTest>

#include "widgets/auth/auth_validators.h"

using Rule = std::optional<QString> (*)(const std::optional<QString> &);
// Test columns are stored through Qt's meta-type system, which this pointer type joins here so
// that addColumn<Rule> and QFETCH can carry it.
Q_DECLARE_METATYPE(Rule)

class TestAuthValidators : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: passes
        // Typed as Rule, not auto, so that each cell has exactly the column's type and a rule
        // whose signature drifts stops compiling here.
        const Rule email = &AuthValidators::email;
        const Rule username = &AuthValidators::username;
        const Rule reg = &AuthValidators::registerPassword;
        const Rule login = &AuthValidators::loginPassword;
        const Rule otp = &AuthValidators::otpCode;
        const QString badEmail = QStringLiteral("Please provide a valid email address");
        // Blanks alone count as missing, so trimming comes before the test for an empty text.
        QTest::newRow("email empty") << email << "  "
                                     << "Email is required";
        QTest::newRow("email trimmed") << email << "  ann@example.com \t"
                                       << "";
        QTest::newRow("email no dot after @") << email << "ann@example" << badEmail;
        QTest::newRow("email inner space") << email << "an n@example.com" << badEmail;
        // The shape check is deliberately loose: a second @ is accepted, and a stricter pattern
        // would fail this row.
        QTest::newRow("email two @") << email << "a@b@example.com"
                                     << "";
        // Each half would pass by itself, so the pattern has to cover the whole text and not just
        // one of its lines.
        QTest::newRow("email newline inside") << email << "a@b.c\nx@y.z" << badEmail;
        // This space is not ASCII; a check for plain blanks only would let it through.
        QTest::newRow("email no-break space inside") << email << QString::fromUtf8("a\u00a0b@c.de") << badEmail;
        QTest::newRow("username empty") << username << ""
                                        << "Username is required";
        QTest::newRow("username two") << username << "ab"
                                      << "Username must be at least 3 characters";
        QTest::newRow("username 31") << username << QString(31, 'a') << "Username cannot exceed 30 characters";
        QTest::newRow("username 30") << username << QString(30, 'a') << "";
        QTest::newRow("username underscore") << username << "ann_1"
                                             << "Username must only contain alphanumeric characters";
        // Unicode counts é as a letter, so a test such as QChar::isLetter would accept this name.
        // The rule wants ASCII.
        QTest::newRow("username accent") << username << QString::fromUtf8("anné")
                                         << "Username must only contain alphanumeric characters";
        QTest::newRow("username trimmed") << username << "  abc  "
                                          << "";
        QTest::newRow("password empty") << reg << ""
                                        << "Password is required";
        // Holds all three kinds of character, so only the length can fail.
        QTest::newRow("password three") << reg << "aB1"
                                        << "Password must be at least 8 characters long";
        const QString mix = QStringLiteral(
            "Password must contain at least one uppercase letter, one lowercase letter, and one number");
        // Eight characters, just long enough, so the rule gets past the length and reports the
        // missing kinds.
        QTest::newRow("password lower only") << reg << "abcdefgh" << mix;
        QTest::newRow("password upper and digit") << reg << "ABCDEFG1" << mix;
        QTest::newRow("password ok") << reg << "Abcdefg1"
                                     << "";
        QTest::newRow("password spaces count") << reg << " Abc12 "
                                               << "Password must be at least 8 characters long";
        // The eighth character is a digit to Unicode but not one of 0-9, so the number is still
        // missing.
        QTest::newRow("password arabic digit") << reg << QString::fromUtf8("Abcdefg\u0661") << mix;
        // Six code points but eight UTF-16 units: long enough.
        QTest::newRow("password counted in utf-16 units") << reg << QString::fromUtf8("Ab1c\U0001F600\U0001F600") << "";
        QTest::newRow("login empty") << login << ""
                                     << "Password is required";
        // Unlike the registration rule, this one has no minimum length, and a single blank is not
        // trimmed away.
        QTest::newRow("login space") << login << " "
                                     << "";
        QTest::newRow("otp empty") << otp << " "
                                   << "Verification code is required";
        QTest::newRow("otp trimmed") << otp << " 123456 "
                                     << "";
        QTest::newRow("otp five") << otp << "12345"
                                  << "Code must be a 6-digit number";
        QTest::newRow("otp seven") << otp << "1234567"
                                   << "Code must be a 6-digit number";
        QTest::newRow("otp letter") << otp << "12345a"
                                    << "Code must be a 6-digit number";
        // Six digits by Unicode's count, but the code must be ASCII 0-9; the next row says the
        // same for another script.
        QTest::newRow("otp fullwidth") << otp << QString::fromUtf8("１２３４５６") << "Code must be a 6-digit number";
        QTest::newRow("otp arabic-indic") << otp << QString::fromUtf8("١٢٣٤٥٦") << "Code must be a 6-digit number";
    }
    void rules()
    {
        QFETCH(Rule, rule);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // An accepted text gives no value, which becomes the empty string the table uses for a
        // pass.
        QCOMPARE(rule(text).value_or(QString()), message);
    }

    // A QString cell cannot express an absent value, so these calls are made directly. The
    // messages match those for a blank text.
    void absentCountsAsEmpty()
    {
        QCOMPARE(AuthValidators::email(std::nullopt), std::optional<QString>("Email is required"));
        QCOMPARE(AuthValidators::otpCode(std::nullopt), std::optional<QString>("Verification code is required"));
    }
};

// The rules need no widgets, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAuthValidators)
#include "tst_auth_validators.moc"
