/*
 * Turns one JSON object into a model entry, or into none with the offending key's name. The reader
 * gathers type errors across all the reads, and the result is judged once after the last of them.
 */
#include "models/available_model_info.h"

#include "models/json_reader.h"

std::optional<AvailableModelInfo> AvailableModelInfo::fromJson(const QJsonObject &json, QString *failedKey)
{
    JsonReader reader(json);
    AvailableModelInfo info;
    info.id = reader.stringOr(QStringLiteral("id"));
    info.label = reader.stringOr(QStringLiteral("label"));
    info.isActive = reader.booleanOr(QStringLiteral("is_active"), false);
    info.isDownloaded = reader.booleanOr(QStringLiteral("is_downloaded"), false);
    // The values are dropped on purpose: these reads only let a wrong type reach the ok() check
    // below.
    reader.string(QStringLiteral("family"));
    reader.string(QStringLiteral("mode"));
    reader.number(QStringLiteral("default_steps"));
    reader.number(QStringLiteral("default_guidance"));
    reader.boolean(QStringLiteral("gated"));
    reader.string(QStringLiteral("note"));
    if (!reader.ok()) {
        if (failedKey)
            *failedKey = reader.failedKey();
        return std::nullopt;
    }
    return info;
}
