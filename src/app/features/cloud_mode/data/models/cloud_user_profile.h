#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's profile on the vendor service, as "/users/me" and the
// session answers describe it.
struct CloudUserProfile
{
    QString id;
    QString username = QStringLiteral("user");
    QString email;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;
    bool isPublicProfile = true;
    double storageQuotaGB = 20;
    double storageUsedGB = 0;
    int credits = 0;

    // Absent keys and nulls take the defaults above; a value of the wrong JSON type
    // fails the whole read (std::nullopt, with the offending key in *error).
    static std::optional<CloudUserProfile> fromJson(const QJsonObject &object,
                                                    QString *error = nullptr);
    QJsonObject toJson() const;

    // A public page worth showing: a display name other than the handle, a bio or an avatar.
    bool hasCustomProfile() const;

    bool operator==(const CloudUserProfile &) const = default;
};
