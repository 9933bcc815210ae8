#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// One adapter that was active for a result, as the engine reports it. The same two
// keys are its stored form inside a generation's "active_loras" JSON.
struct LoraInfo
{
    QString path;
    double weight = 0.8;

    // "path" (text) and "weight" (any number); absent or null keep the defaults.
    // A value of another type throws RecordReadError.
    static LoraInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const LoraInfo &) const = default;
};

// Adapter name to adapter.
using LoraMap = QMap<QString, LoraInfo>;

namespace LoraMaps {
// {"<name>": {"path": ..., "weight": ...}, ...}
QJsonObject toJson(const LoraMap &loras);
// Each member read with LoraInfo::fromJson; throws RecordReadError when a member
// is not an object or has a key of the wrong type.
LoraMap fromJson(const QJsonObject &json);
} // namespace LoraMaps
