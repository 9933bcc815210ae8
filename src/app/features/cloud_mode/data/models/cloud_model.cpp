/*
 * Builds a model record from a JSON object, reading each field through one reader with a fallback
 * for absent keys.
 */
#include "features/cloud_mode/data/models/cloud_model.h"

#include "models/json_conversions.h"

CloudModel CloudModel::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    CloudModel model;
    model.modelId = reader.stringOr(QStringLiteral("modelId"));
    model.displayName = reader.stringOr(QStringLiteral("displayName"));
    model.mode = reader.stringOr(QStringLiteral("mode"), QStringLiteral("image"));
    model.hfRepoId = reader.stringOr(QStringLiteral("hfRepoId"));
    model.sizeGB = reader.numberOr(QStringLiteral("sizeGB"), 0);
    model.requiredVramGB = reader.numberOr(QStringLiteral("requiredVramGB"), 0);
    // Has to follow the last read: one check here covers the type errors of them all.
    JsonConversions::requireOk(reader, "CloudModel");
    return model;
}
