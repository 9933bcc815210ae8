#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The validation rules of the signed-out screens' fields. Each returns the message of
// the first failing test, or nothing when the text passes. Patterns are anchored to
// the whole text; digit classes are ASCII digits only; lengths count UTF-16 units.
class AuthValidators
{
public:
    AuthValidators() = delete;

    static std::optional<QString> email(const std::optional<QString> &text);
    static std::optional<QString> username(const std::optional<QString> &text);
    static std::optional<QString> registerPassword(const std::optional<QString> &text);
    static std::optional<QString> loginPassword(const std::optional<QString> &text);
    static std::optional<QString> otpCode(const std::optional<QString> &text);

private:
    static const QRegularExpression &_emailPattern();
    static const QRegularExpression &_alphanumPattern();
    static const QRegularExpression &_otpPattern();
    static const QRegularExpression &_hasLowercase();
    static const QRegularExpression &_hasUppercase();
    static const QRegularExpression &_hasDigit();
};
