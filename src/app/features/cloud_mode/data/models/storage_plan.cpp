/*
 * Reads one storage volume size from JSON. Missing size and monthly price become 0, while the two
 * credit prices stay none, so an unknown credit price remains distinct from 0.
 */
#include "features/cloud_mode/data/models/storage_plan.h"

#include "models/json_conversions.h"

StoragePlan StoragePlan::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    StoragePlan plan;
    plan.id = reader.stringOr(QStringLiteral("id"));
    plan.name = reader.stringOr(QStringLiteral("name"));
    plan.sizeGB = reader.numberOr(QStringLiteral("sizeGB"), 0);
    plan.pricePerMonth = reader.numberOr(QStringLiteral("pricePerMonth"), 0);
    plan.creditsPerMonth = reader.number(QStringLiteral("creditsPerMonth"));
    plan.creditsPerHour = reader.number(QStringLiteral("creditsPerHour"));
    JsonConversions::requireOk(reader, "StoragePlan");
    return plan;
}
