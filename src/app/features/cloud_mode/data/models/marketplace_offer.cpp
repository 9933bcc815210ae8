/*
 * Reads one marketplace offer from a JSON object. Small lambdas bind the shared reader to the
 * common cases of text, whole number and real number, each with a default, while values without a
 * sensible default stay optional. The hourly prices are read only when the service has not marked
 * them as unavailable.
 */
#include "features/cloud_mode/data/models/marketplace_offer.h"

#include "models/json_conversions.h"

namespace {
// The first key when present, else the second.
std::optional<double> numberWithFallback(JsonReader &reader, const QString &key, const QString &fallbackKey)
{
    // Presence decides, not the result: once the first key counts as present, the second is not
    // consulted, even if the first gives no number.
    if (reader.has(key))
        return reader.number(key);
    return reader.number(fallbackKey);
}
} // namespace

MarketplaceOffer MarketplaceOffer::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    MarketplaceOffer offer;
    // The lambdas capture the reader by reference, so all reads end up in the one reader that
    // requireOk checks.
    const auto text = [&](const char *key, const QString &fallback) {
        return anyText(reader, QLatin1String(key)).value_or(fallback);
    };
    const auto integer = [&](const char *key) { return truncatedInteger(reader, QLatin1String(key)).value_or(0); };
    const auto real = [&](const char *key) { return reader.numberOr(QLatin1String(key), 0); };

    offer.id = text("id", QString());
    offer.provider = text("provider", QStringLiteral("vastai"));
    offer.gpuName = text("gpuName", QStringLiteral("GPU"));
    offer.vramGB = real("vramGB");
    offer.inetUp = integer("inetUp");
    offer.inetDown = integer("inetDown");
    offer.reliability = real("reliability");
    offer.cudaVersion = real("cudaVersion");
    offer.driverVersion = text("driverVersion", QString());
    offer.geolocation = text("geolocation", QString());
    offer.directPortCount = integer("directPortCount");
    offer.cpuCores = integer("cpuCores");
    offer.ramGB = real("ramGB");
    offer.diskGB = integer("diskGB");
    offer.dlperf = real("dlperf");
    offer.headroomVramGB = real("headroomVramGB");
    offer.fit = text("fit", QStringLiteral("optimal"));
    offer.fitReason = text("fitReason", QString());
    offer.estimatedDownloadTimeMinutes = reader.number(QStringLiteral("estimatedDownloadTimeMinutes"));
    offer.storageGB = truncatedInteger(reader, QStringLiteral("storageGB"));

    // Taken from the raw object, so a value of another type is not reported as an error.
    const QJsonValue priceAvailable = json.value(QStringLiteral("priceAvailable"));
    // Only a JSON false hides the prices; a missing key, null, 0 or the text "false" leaves them
    // in. Hidden prices are not read at all, so a wrong type in them goes unnoticed too.
    if (!(priceAvailable.isBool() && !priceAvailable.toBool())) {
        offer.computeCreditsPerHour = numberWithFallback(reader, QStringLiteral("computeCreditsPerHour"),
                                                         QStringLiteral("creditsPerHour"));
        offer.storageCreditsPerHour = reader.number(QStringLiteral("storageCreditsPerHour"));
        offer.totalCreditsPerHour = reader.number(QStringLiteral("totalCreditsPerHour"));
    }
    // Bandwidth prices stay outside the condition and survive "priceAvailable": false. The general
    // key stands in for the download price only.
    offer.bandwidthDownCreditsPerGB = numberWithFallback(reader, QStringLiteral("bandwidthDownCreditsPerGB"),
                                                         QStringLiteral("bandwidthCreditsPerGB"));
    offer.bandwidthUpCreditsPerGB = reader.number(QStringLiteral("bandwidthUpCreditsPerGB"));
    requireOk(reader, "MarketplaceOffer");
    return offer;
}
