#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's profile on the vendor's service.
struct CloudUserProfile
{
    QString id; // "_id", else "id"
    QString username = QStringLiteral("user");
    QString email;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;
    bool isPublicProfile = true;
    double storageQuotaGB = 20;
    double storageUsedGB = 0;
    qint64 credits = 0;

    // Throws RecordReadError when a key has the wrong type.
    static CloudUserProfile fromJson(const QJsonObject &json);
    // The same read without throwing: std::nullopt, with the reason in *error.
    static std::optional<CloudUserProfile> fromJson(const QJsonObject &json, QString *error);
    QJsonObject toJson() const;

    // A display name that differs from the handle, a bio or an avatar.
    bool hasCustomProfile() const;

    bool operator==(const CloudUserProfile &) const = default;
};
