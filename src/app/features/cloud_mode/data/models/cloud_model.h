#pragma once

#include <QJsonObject>
#include <QString>

// One model that the cloud service can provision on a rented instance (and that the
// local engine can download).
struct CloudModel
{
    QString modelId;
    QString displayName;
    QString mode = QStringLiteral("image"); // image, video, motion, voice, vton, enhancer
    QString hfRepoId;                       // "owner/name"
    double sizeGB = 0;
    double requiredVramGB = 0;

    // Throws RecordReadError when a key has the wrong type.
    static CloudModel fromJson(const QJsonObject &json);

    bool operator==(const CloudModel &) const = default;
};
