/*
 * Assembles a recommendation from JSON. The selected models are kept as raw objects, and the other
 * parts are read by the fromJson of their own records, each with its own reader and check.
 */
#include "features/cloud_mode/data/models/recommendation_result.h"

#include "models/json_conversions.h"
#include "features/cloud_mode/data/models/nested_records.h"

RecommendationResult RecommendationResult::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    RecommendationResult result;
    if (const auto models = reader.array(QStringLiteral("selectedModels"))) {
        for (const QJsonValue &model : *models) {
            // Tested by hand because toObject() would quietly turn any other value into an empty
            // object.
            if (!model.isObject())
                throw RecordReadError::wrongType("RecommendationResult", QStringLiteral("selectedModels"));
            result.selectedModels.append(model.toObject());
        }
    }
    // An empty object lets the nested record fill in its own defaults, so the caller has no
    // optional part to test.
    result.requirements = RecommendationRequirements::fromJson(
        reader.object(QStringLiteral("requirements")).value_or(QJsonObject()));
    result.recommendedStorage = StoragePlan::fromJson(
        reader.object(QStringLiteral("recommendedStorage")).value_or(QJsonObject()));
    result.compatibleGPUs = NestedRecords::list<GpuTier>(reader, QStringLiteral("compatibleGPUs"),
                                                         "RecommendationResult");
    JsonConversions::requireOk(reader, "RecommendationResult");
    return result;
}
