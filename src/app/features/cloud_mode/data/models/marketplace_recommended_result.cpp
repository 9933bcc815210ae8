/*
 * Builds the ranking from JSON, passing each nested offer to MarketplaceOffer::fromJson through
 * the NestedRecords helpers. The four picks are independent of each other and of the list: a
 * missing key gives none, and nothing here requires a pick to occur in allOffers as well.
 */
#include "features/cloud_mode/data/models/marketplace_recommended_result.h"

#include "models/json_conversions.h"
#include "features/cloud_mode/data/models/nested_records.h"

MarketplaceRecommendedResult MarketplaceRecommendedResult::fromJson(const QJsonObject &json)
{
    using NestedRecords::object;
    JsonReader reader(json);
    MarketplaceRecommendedResult result;
    result.cheapestOffer = object<MarketplaceOffer>(reader, QStringLiteral("cheapestOffer"));
    result.fastestOffer = object<MarketplaceOffer>(reader, QStringLiteral("fastestOffer"));
    result.mostReliableOffer = object<MarketplaceOffer>(reader, QStringLiteral("mostReliableOffer"));
    result.balancedOffer = object<MarketplaceOffer>(reader, QStringLiteral("balancedOffer"));
    // A missing list reads as empty. An element that is not an object throws at once, so no
    // partial list comes back.
    result.allOffers = NestedRecords::list<MarketplaceOffer>(reader, QStringLiteral("allOffers"),
                                                             "MarketplaceRecommendedResult");
    JsonConversions::requireOk(reader, "MarketplaceRecommendedResult");
    return result;
}
