/*
 * Checks the text of sign-in form fields, giving back an error message or nullopt. Each public
 * check first turns a missing value into an empty string, then runs its tests from the broadest to
 * the narrowest, so the first failure decides the message. The email, username and code checks
 * trim their input, while the two password checks take it as typed. The regular expressions sit
 * behind accessors that build them on first use and then share them, so repeated checks compile
 * nothing again.
 */
#include "widgets/auth/auth_validators.h"

namespace {
// ECMAScript's \S: not one of its white-space or line-terminator characters.
#define NON_SPACE                                                                                                      \
    "[^\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]"

// Anchored to the whole text: \A and \z, since PCRE's $ would also match before a final newline.
QRegularExpression whole(const QString &pattern)
{
    // The non-capturing group keeps the anchors around the whole pattern: without it, an
    // alternation such as a|b would bind \A to the first branch and \z to the last only.
    return QRegularExpression(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"));
}

// White space at either end, as the screens' trim does.
QString trimmed(const std::optional<QString> &text)
{
    // A missing value and one made of spaces both end up empty here, so callers need only the
    // isEmpty() test.
    return text.value_or(QString()).trimmed();
}
} // namespace

const QRegularExpression &AuthValidators::_emailPattern()
{
    static const QRegularExpression pattern = whole(QStringLiteral(NON_SPACE "+@" NON_SPACE "+\\." NON_SPACE "+"));
    return pattern;
}

const QRegularExpression &AuthValidators::_alphanumPattern()
{
    static const QRegularExpression pattern = whole(QStringLiteral("[a-zA-Z0-9]+"));
    return pattern;
}

const QRegularExpression &AuthValidators::_otpPattern()
{
    static const QRegularExpression pattern = whole(QStringLiteral("[0-9]{6}"));
    return pattern;
}

const QRegularExpression &AuthValidators::_hasLowercase()
{
    // Left unanchored, unlike the patterns built by whole(): one matching character anywhere in
    // the text is enough.
    static const QRegularExpression pattern(QStringLiteral("[a-z]"));
    return pattern;
}

const QRegularExpression &AuthValidators::_hasUppercase()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Z]"));
    return pattern;
}

const QRegularExpression &AuthValidators::_hasDigit()
{
    static const QRegularExpression pattern(QStringLiteral("[0-9]"));
    return pattern;
}

std::optional<QString> AuthValidators::email(const std::optional<QString> &text)
{
    const QString value = trimmed(text);
    if (value.isEmpty())
        return QStringLiteral("Email is required");
    if (!_emailPattern().match(value).hasMatch())
        return QStringLiteral("Please provide a valid email address");
    return std::nullopt;
}

std::optional<QString> AuthValidators::username(const std::optional<QString> &text)
{
    const QString value = trimmed(text);
    if (value.isEmpty())
        return QStringLiteral("Username is required");
    // The length is that of the trimmed text, so "  ab " counts as 2 and fails. Both length tests
    // come before the character test, so "a!" is reported as too short, not as having a wrong
    // character.
    if (value.size() < 3)
        return QStringLiteral("Username must be at least 3 characters");
    if (value.size() > 30)
        return QStringLiteral("Username cannot exceed 30 characters");
    if (!_alphanumPattern().match(value).hasMatch())
        return QStringLiteral("Username must only contain alphanumeric characters");
    return std::nullopt;
}

std::optional<QString> AuthValidators::registerPassword(const std::optional<QString> &text)
{
    // Not trimmed: spaces at either end are part of the password and count towards its length.
    const QString value = text.value_or(QString());
    if (value.isEmpty())
        return QStringLiteral("Password is required");
    if (value.size() < 8)
        return QStringLiteral("Password must be at least 8 characters long");
    // All three kinds must be present, and ASCII letters alone count: "Password1" passes,
    // "password1" lacks an uppercase letter, and an accented capital does not supply one.
    if (!_hasLowercase().match(value).hasMatch() || !_hasUppercase().match(value).hasMatch()
        || !_hasDigit().match(value).hasMatch())
        return QStringLiteral("Password must contain at least one uppercase letter, one lowercase "
                              "letter, and one number");
    return std::nullopt;
}

std::optional<QString> AuthValidators::loginPassword(const std::optional<QString> &text)
{
    // Tests only for presence, so a password that does not meet the registration rules can still
    // be submitted for sign-in.
    if (text.value_or(QString()).isEmpty())
        return QStringLiteral("Password is required");
    return std::nullopt;
}

std::optional<QString> AuthValidators::otpCode(const std::optional<QString> &text)
{
    const QString value = trimmed(text);
    if (value.isEmpty())
        return QStringLiteral("Verification code is required");
    // Trimming comes first, so " 123456 " passes, while "12345" and "123 456" fail.
    if (!_otpPattern().match(value).hasMatch())
        return QStringLiteral("Code must be a 6-digit number");
    return std::nullopt;
}
