#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of the engine's model list.
struct AvailableModelInfo
{
    QString id;
    QString label;
    bool isActive = false;
    bool isDownloaded = false;

    // Reads "id", "label", "is_active" and "is_downloaded" (absent or null keep the
    // defaults) and checks the types of the keys the engine may add ("family", "mode",
    // "default_steps", "default_guidance", "gated", "note"). None when a key has the
    // wrong type; `failedKey` then names it.
    static std::optional<AvailableModelInfo> fromJson(const QJsonObject &json, QString *failedKey = nullptr);

    bool operator==(const AvailableModelInfo &) const = default;
};
