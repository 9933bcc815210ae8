#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The overall state of an instance that is starting, and the progress of one model
// being streamed onto it.
enum class ProvisioningState { provisioning, downloadingModel, ready, failed };

// "ProvisioningState." followed by the value's name.
QString provisioningStateText(ProvisioningState state);

struct ModelProvisioningItem
{
    QString modelId;
    QString status = QStringLiteral("queued"); // queued, downloading, loading, ready, failed
    double progressPercent = 0;
    std::optional<QString> error;
    bool loadedInVram = false;

    static ModelProvisioningItem fromMap(const QJsonObject &map);
    // A requested model that has not reported yet.
    static ModelProvisioningItem queued(const QString &modelId);

    // The catalogue's name for the id (case-insensitive), else the id in words.
    QString displayName() const;
    // "Upscaler", "Virtual Try-On", "Voice AI", "Video Gen" or "Image Gen".
    QString categoryBadge() const;

    bool operator==(const ModelProvisioningItem &) const = default;
};
