#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One adapter load request for the engine.
struct LoraConfig
{
    QString pathOrId;
    std::optional<QString> adapterName;
    double weight = 0.8;

    // "path_or_id", "adapter_name" (only when set; an empty name is sent), "weight".
    QJsonObject toJson() const;
};
