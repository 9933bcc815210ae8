/*
 * Reads the size and memory needs from JSON. An empty object gives the same values as a
 * default-constructed struct, an overhead of 7 and 0 elsewhere, and RecommendationResult depends
 * on that when "requirements" is missing. The total is taken as sent, not added up here.
 */
#include "features/cloud_mode/data/models/recommendation_requirements.h"

#include "models/json_conversions.h"

RecommendationRequirements RecommendationRequirements::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    RecommendationRequirements requirements;
    requirements.totalModelSizeGB = reader.numberOr(QStringLiteral("totalModelSizeGB"), 0);
    requirements.baseOverheadGB = reader.numberOr(QStringLiteral("baseOverheadGB"), 7);
    requirements.bufferGB = reader.numberOr(QStringLiteral("bufferGB"), 0);
    requirements.totalWithBufferGB = reader.numberOr(QStringLiteral("totalWithBufferGB"), 0);
    requirements.maxVramGB = reader.numberOr(QStringLiteral("maxVramGB"), 0);
    JsonConversions::requireOk(reader, "RecommendationRequirements");
    return requirements;
}
