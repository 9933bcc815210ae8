#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

#include "services/net/vendor_origin.h"

// One entry of the user's personal cloud library.
struct SavedGeneration
{
    QString id;     // "_id", else "id"
    QString userId; // "userId", or its "_id" when it is an object
    QString mediaType = QStringLiteral("image");
    QString storageKey;
    QString prompt;
    QString negativePrompt;
    QString modelId = QStringLiteral("default");
    QJsonObject settings;
    qint64 fileSizeBytes = 0;
    bool isPublic = false;
    QString moderationStatus = QStringLiteral("approved");
    qint64 likesCount = 0;
    qint64 viewsCount = 0;
    qint64 reportsCount = 0;
    QDateTime createdAt = QDateTime::currentDateTime();
    std::optional<QDateTime> publishedAt;
    std::optional<QString> url;

    // Throws RecordReadError when a key has the wrong type.
    static SavedGeneration fromJson(const QJsonObject &json);

    // The media file: `url`, else the vendor's web origin + "/media/" + the storage key.
    QUrl publicUrl(const QUrl &webOrigin = VendorOrigin::origin()) const;
    // The entry's page in the community gallery: the web origin + "/gallery/" + the id.
    QUrl webGalleryUrl(const QUrl &webOrigin = VendorOrigin::origin()) const;
};
