#pragma once

#include <QJsonObject>
#include <QList>

#include <optional>

#include "features/cloud_mode/data/models/marketplace_offer.h"

// The service's ranking of live offers for a set of models and a storage size.
struct MarketplaceRecommendedResult
{
    std::optional<MarketplaceOffer> cheapestOffer;
    std::optional<MarketplaceOffer> fastestOffer;
    std::optional<MarketplaceOffer> mostReliableOffer;
    std::optional<MarketplaceOffer> balancedOffer;
    QList<MarketplaceOffer> allOffers; // in the service's order

    // Throws RecordReadError when a key or a list element has the wrong type.
    static MarketplaceRecommendedResult fromJson(const QJsonObject &json);
};
