/*
 * Converts adapters to and from JSON, one at a time or as a map by name that leaves each member to
 * LoraInfo.
 */
#include "models/lora_info.h"

#include "models/json_conversions.h"
#include "models/record_read_error.h"

LoraInfo LoraInfo::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    LoraInfo info;
    info.path = reader.stringOr(QStringLiteral("path"));
    info.weight = reader.numberOr(QStringLiteral("weight"), 0.8);
    // Comes after both reads: a mistyped weight has by then been replaced by 0.8, and the reader's
    // state alone shows it.
    JsonConversions::requireOk(reader, "LoraInfo");
    return info;
}

QJsonObject LoraInfo::toJson() const
{
    return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("weight"), weight}};
}

namespace LoraMaps {

QJsonObject toJson(const LoraMap &loras)
{
    QJsonObject json;
    for (auto it = loras.constBegin(); it != loras.constEnd(); ++it)
        json.insert(it.key(), it.value().toJson());
    return json;
}

LoraMap fromJson(const QJsonObject &json)
{
    LoraMap loras;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        // Needed because toObject() would turn a non-object into an empty one and yield a default
        // adapter.
        if (!it->isObject())
            throw RecordReadError::wrongType("LoraInfo", it.key());
        loras.insert(it.key(), LoraInfo::fromJson(it->toObject()));
    }
    return loras;
}

} // namespace LoraMaps
