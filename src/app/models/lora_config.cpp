/*
 * Serialises one adapter request, leaving out the adapter name when it is unset.
 */
#include "models/lora_config.h"

QJsonObject LoraConfig::toJson() const
{
    QJsonObject json{{QStringLiteral("path_or_id"), pathOrId}};
    if (adapterName)
        json.insert(QStringLiteral("adapter_name"), *adapterName);
    json.insert(QStringLiteral("weight"), weight);
    return json;
}
