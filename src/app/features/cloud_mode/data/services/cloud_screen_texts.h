#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "features/cloud_mode/data/models/cloud_model.h"
#include "features/cloud_mode/data/models/live_pricing_estimate.h"
#include "features/cloud_mode/data/models/marketplace_offer.h"
#include "features/cloud_mode/data/models/recommendation_result.h"

// The text, filter and price rules of the cloud GPU views (model selector, GPU card,
// storage inspector, active instances), as pure functions so tables can test them.
namespace CloudScreenTexts {

// Model selector: the seven mode chips and the visible list.
const QStringList &modeWords();
bool modePasses(const QString &selectedMode, const QString &modelMode);
QList<CloudModel> visibleModels(const QList<CloudModel> &models, const QString &selectedMode,
                                const QString &searchText);
// "24 GB VRAM" (cut to a whole number), "6.9 GB Disk" / "24.0 GB Disk".
QString vramText(double requiredVramGB);
QString diskText(double sizeGB);
// The shortest decimal that reads back the same, with at least one digit after the point.
QString shortDecimal(double value);

// GPU card.
QString formatSpeed(qint64 mbps);
QString bandwidthText(const MarketplaceOffer &offer);
QString launchLabel(const std::optional<QString> &blockMessage, bool hasModelsSelected,
                    const std::optional<MarketplaceOffer> &selectedOffer);
bool launchAllowed(const std::optional<QString> &blockMessage, bool hasModelsSelected,
                   const std::optional<MarketplaceOffer> &selectedOffer);
// "GPU 39.00 + 50 GB storage 0.50"; empty without a total.
QString priceBreakdown(const MarketplaceOffer &offer);
QString cudaText(const MarketplaceOffer &offer);

// Storage inspector: the figures worked out on every rebuild.
struct StorageFigures
{
    int size = 50;
    std::optional<LivePricingEstimate> current;
    bool pending = false;
    QString title;
    QString fit;
    double requiredVram = 12;
    double gpuVram = 24;
    double headroom = 12;
    double footprint = 15.97;
    double usage = 0;
    double freeSpace = 0;
    double modelWeights = 6.9;
    double engine = 7;
    double buffer = 2.1;
};
StorageFigures storageFigures(double sliderValue, const std::optional<RecommendationResult> &recommendation,
                              const std::optional<MarketplaceOffer> &selectedOffer,
                              const std::optional<LivePricingEstimate> &liveEstimate, bool estimating);
// A price of the current estimate: the rate, "updating…" while pending, else "price unavailable".
QString priceText(std::optional<double> price, bool pending, const QString &unit);
QString storageBandwidthText(const StorageFigures &figures);
// The starting slider value: storageGB above 0, else the recommended plan, else 50; 10..1000.
double startingStorage(int storageGB, const std::optional<RecommendationResult> &recommendation);
QString storageLaunchLabel(const std::optional<QString> &blockMessage, const StorageFigures &figures);

// Launch buttons while a launch runs: the price and confirmation, the rent request, or
// the instance list read again after a rent without an answer.
enum class LaunchBusy { none, preparing, renting, checking };
QString launchBusyLabel(LaunchBusy busy);
// The page's note after a rent whose answer never came, while the instances are read
// again and after.
QString rentLostNote(bool checking);

// Active instances panel.
bool isReadyInstance(const QJsonObject &instance);
QString instanceStatusLine(const QJsonObject &instance);

} // namespace CloudScreenTexts
