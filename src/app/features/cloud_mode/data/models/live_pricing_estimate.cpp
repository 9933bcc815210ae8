/*
 * Reads one price quote from a JSON object. A missing offer id becomes empty text and a missing
 * storage size 0, while the five prices stay none, so that an absent price is not mistaken for a
 * free one.
 */
#include "features/cloud_mode/data/models/live_pricing_estimate.h"

#include "models/json_conversions.h"

LivePricingEstimate LivePricingEstimate::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    LivePricingEstimate estimate;
    estimate.offerId = anyText(reader, QStringLiteral("offerId")).value_or(QString());
    estimate.storageGB = truncatedInteger(reader, QStringLiteral("storageGB")).value_or(0);
    estimate.computeCreditsPerHour = reader.number(QStringLiteral("computeCreditsPerHour"));
    estimate.storageCreditsPerHour = reader.number(QStringLiteral("storageCreditsPerHour"));
    estimate.totalCreditsPerHour = reader.number(QStringLiteral("totalCreditsPerHour"));
    estimate.bandwidthDownCreditsPerGB = reader.number(QStringLiteral("bandwidthDownCreditsPerGB"));
    estimate.bandwidthUpCreditsPerGB = reader.number(QStringLiteral("bandwidthUpCreditsPerGB"));
    // Has to follow the last read, since the check covers what the reader has met up to here.
    requireOk(reader, "LivePricingEstimate");
    return estimate;
}
