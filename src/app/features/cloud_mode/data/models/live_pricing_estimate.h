#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A price quote for one offer with a given storage size. Each price comes from its
// own key only (no fallbacks, no "priceAvailable").
struct LivePricingEstimate
{
    QString offerId;
    qint64 storageGB = 0;
    std::optional<double> computeCreditsPerHour;
    std::optional<double> storageCreditsPerHour;
    std::optional<double> totalCreditsPerHour;
    std::optional<double> bandwidthDownCreditsPerGB;
    std::optional<double> bandwidthUpCreditsPerGB;

    // Throws RecordReadError when a key has the wrong type.
    static LivePricingEstimate fromJson(const QJsonObject &json);
};
