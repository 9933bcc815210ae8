/*
 * Moves a user profile between JSON and memory. Both readers share one parse: the throwing one
 * does the work, and the other wraps it and turns the exception into an empty result. toJson
 * writes the key names that the parse looks up, so a written profile can be read back.
 */
#include "models/cloud_user_profile.h"

#include "models/json_conversions.h"
#include "models/record_read_error.h"

CloudUserProfile CloudUserProfile::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    CloudUserProfile profile;
    // The id may arrive as text or as a number, so it is taken as text and can't fail the reader.
    // A null "_id" counts as absent and falls through to "id", then to an empty string.
    profile.id =
        anyText(reader, QStringLiteral("_id")).value_or(anyText(reader, QStringLiteral("id")).value_or(QString()));
    profile.username = reader.stringOr(QStringLiteral("username"), QStringLiteral("user"));
    profile.email = reader.stringOr(QStringLiteral("email"));
    profile.displayName = reader.string(QStringLiteral("displayName"));
    profile.avatarUrl = reader.string(QStringLiteral("avatarUrl"));
    profile.bio = reader.string(QStringLiteral("bio"));
    profile.isPublicProfile = reader.booleanOr(QStringLiteral("isPublicProfile"), true);
    profile.storageQuotaGB = reader.numberOr(QStringLiteral("storageQuotaGB"), 20);
    profile.storageUsedGB = reader.numberOr(QStringLiteral("storageUsedGB"), 0);
    // A fraction is dropped: 12.7 is read as 12.
    profile.credits = truncatedInteger(reader, QStringLiteral("credits")).value_or(0);
    requireOk(reader, "CloudUserProfile");
    return profile;
}

std::optional<CloudUserProfile> CloudUserProfile::fromJson(const QJsonObject &json, QString *error)
{
    try {
        return fromJson(json);
    } catch (const RecordReadError &e) {
        // A null pointer means the caller doesn't want the reason. On success *error is left
        // untouched.
        if (error)
            *error = e.message();
        return std::nullopt;
    }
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
    // An unset optional is left out rather than written as null; a set but empty string is still
    // written.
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
    const auto filled = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    // The comparison is case-sensitive: for the username "ann", the display name "ann" doesn't
    // count but "Ann" does.
    return (filled(displayName) && *displayName != username) || filled(bio) || filled(avatarUrl);
}
