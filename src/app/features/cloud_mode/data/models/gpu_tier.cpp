/*
 * Turns one JSON object into a GpuTier, reading key after key through one JsonReader that is
 * checked once at the end. Missing keys take the defaults given here, which repeat those of the
 * struct.
 */
#include "features/cloud_mode/data/models/gpu_tier.h"

#include <QJsonArray>

#include "models/json_conversions.h"

GpuTier GpuTier::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    GpuTier tier;
    tier.id = reader.stringOr(QStringLiteral("id"));
    tier.name = reader.stringOr(QStringLiteral("name"));
    tier.vramGB = reader.numberOr(QStringLiteral("vramGB"), 0);
    tier.ramGB = reader.numberOr(QStringLiteral("ramGB"), 0);
    tier.pricePerHour = reader.numberOr(QStringLiteral("pricePerHour"), 0);
    tier.tier = reader.stringOr(QStringLiteral("tier"), QStringLiteral("balanced"));
    if (const auto tags = reader.array(QStringLiteral("tags"))) {
        for (const QJsonValue &tag : *tags)
            tier.tags.append(JsonConversions::anyAsText(tag));
    }
    tier.headroomVramGB = reader.numberOr(QStringLiteral("headroomVramGB"), 0);
    tier.fit = reader.stringOr(QStringLiteral("fit"), QStringLiteral("optimal"));
    // These two have no default: they stay none when the key is absent, so a missing credit price
    // can be told from a price of 0.
    tier.reason = reader.string(QStringLiteral("reason"));
    tier.creditsPerHour = reader.number(QStringLiteral("creditsPerHour"));
    JsonConversions::requireOk(reader, "GpuTier");
    return tier;
}
