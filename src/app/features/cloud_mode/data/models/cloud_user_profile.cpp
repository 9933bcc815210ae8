/*
 * Converts a vendor profile between JSON and its struct, and decides whether it has anything
 * custom to show. Reading is strict about types except for the id, which may arrive as text, a
 * number or another JSON value and is turned into text. The other fields go through one reader,
 * whose state is checked once after the last read, so a caller gets a complete profile or none.
 */
#include "cloud_user_profile.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

#include "models/json_reader.h"

namespace {
// "Any as text": strings unchanged, numbers and flags written out.
std::optional<QString> anyAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly and the cast fits qint64, so 42.0
        // becomes "42".
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        // 17 significant digits are enough to read the same double back, though 0.1 comes out as
        // "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

// A whole number cut toward zero, kept within int.
int truncatedInt(double value)
{
    // NaN fails both limit tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined: 3e9 gives 2147483647, while -2.9 is simply cut to -2.
    if (cut >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (cut <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(cut);
}
} // namespace

std::optional<CloudUserProfile> CloudUserProfile::fromJson(const QJsonObject &object,
                                                           QString *error)
{
    JsonReader reader(object);
    CloudUserProfile profile;
    // "_id" wins over "id", which is used only when "_id" is absent or null; an empty "_id" string
    // still counts as present. With neither, the id stays empty.
    if (auto id = anyAsText(object.value(QStringLiteral("_id"))))
        profile.id = *id;
    else if (auto other = anyAsText(object.value(QStringLiteral("id"))))
        profile.id = *other;
    profile.username = reader.stringOr(QStringLiteral("username"), QStringLiteral("user"));
    profile.email = reader.stringOr(QStringLiteral("email"));
    profile.displayName = reader.string(QStringLiteral("displayName"));
    profile.avatarUrl = reader.string(QStringLiteral("avatarUrl"));
    profile.bio = reader.string(QStringLiteral("bio"));
    profile.isPublicProfile = reader.booleanOr(QStringLiteral("isPublicProfile"), true);
    profile.storageQuotaGB = reader.numberOr(QStringLiteral("storageQuotaGB"), 20);
    profile.storageUsedGB = reader.numberOr(QStringLiteral("storageUsedGB"), 0);
    if (auto credits = reader.number(QStringLiteral("credits")))
        profile.credits = truncatedInt(*credits);
    if (!reader.ok()) {
        if (error)
            *error = QStringLiteral("CloudUserProfile: unexpected type for \"%1\"")
                         .arg(reader.failedKey());
        return std::nullopt;
    }
    return profile;
}

QJsonObject CloudUserProfile::toJson() const
{
    QJsonObject object{
        {QStringLiteral("_id"), id},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("isPublicProfile"), isPublicProfile},
        {QStringLiteral("storageQuotaGB"), storageQuotaGB},
        {QStringLiteral("storageUsedGB"), storageUsedGB},
        {QStringLiteral("credits"), credits},
    };
    // Unset optionals are left out rather than written as null; an empty string that is set is
    // still written.
    if (displayName)
        object.insert(QStringLiteral("displayName"), *displayName);
    if (avatarUrl)
        object.insert(QStringLiteral("avatarUrl"), *avatarUrl);
    if (bio)
        object.insert(QStringLiteral("bio"), *bio);
    return object;
}

bool CloudUserProfile::hasCustomProfile() const
{
    // A display name equal to the username does not count, and the comparison is case-sensitive:
    // "Ana" for user "ana" does.
    if (displayName && !displayName->isEmpty() && *displayName != username)
        return true;
    if (bio && !bio->isEmpty())
        return true;
    return avatarUrl && !avatarUrl->isEmpty();
}
