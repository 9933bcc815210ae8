/*
 * Sums the sizes of the chosen catalogue models, takes their highest VRAM need, and derives from
 * these two figures a storage plan and the list of GPU tiers that fit. The plans and tiers are
 * fixed tables built at first use, and calculateOfflineFallback() picks from them by index, so
 * their order is part of the logic.
 */
#include "features/cloud_mode/data/services/offline_recommendation.h"

#include <QSet>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"

namespace OfflineRecommendation {

namespace {
constexpr double kBaseOverheadGB = 7;
constexpr double kBufferFactor = 0.3;
constexpr double kVramWithoutModels = 12;
} // namespace

const QList<StoragePlan> &storagePlans()
{
    static const QList<StoragePlan> plans{
        {"30gb", "Starter 30GB", 30, 3.75, 188, 0.26},
        {"50gb", "Creator 50GB", 50, 6.25, 312, 0.43},
        {"100gb", "Studio 100GB", 100, 11.25, 562, 0.78},
    };
    // The list is a function-local static, so the returned reference stays valid between calls.
    return plans;
}

const QList<GpuTier> &gpuTiers()
{
    static const QList<GpuTier> tiers{
        {"rtx-3060-12gb", "RTX 3060", 12, 32, 0.275, "budget", {"budget", "sdxl"}, 0, "minimum", std::nullopt, 13.8},
        {"rtx-3090-24gb", "RTX 3090", 24, 64, 0.55, "balanced", {"popular", "flux"}, 0, "optimal", std::nullopt, 27.5},
        {"rtx-4090-24gb", "RTX 4090", 24, 64, 0.775, "performance", {"fast", "wan"}, 0, "optimal", std::nullopt, 38.8},
        {"a100-40gb", "A100 40GB", 40, 128, 1.4375, "pro", {"wan-14b"}, 0, "optimal", std::nullopt, 71.9},
        {"a100-80gb", "A100 80GB", 80, 256, 2.3125, "enterprise", {"all"}, 0, "optimal", std::nullopt, 115.6},
    };
    return tiers;
}

RecommendationResult calculateOfflineFallback(const QStringList &modelIds)
{
    // Going through the catalogue and testing against a set counts a repeated id once and puts
    // selectedModels in catalogue order, not in the caller's.
    const QSet<QString> wanted(modelIds.cbegin(), modelIds.cend());
    RecommendationResult result;
    double totalSize = 0;
    double maxVram = 0;
    bool anySelected = false;
    for (const CloudModel &model : cloudModelCatalog()) {
        if (!wanted.contains(model.modelId))
            continue;
        totalSize += model.sizeGB;
        // The first match sets the maximum outright; only later ones are compared with it.
        maxVram = anySelected ? qMax(maxVram, model.requiredVramGB) : model.requiredVramGB;
        anySelected = true;
        result.selectedModels.append(QJsonObject{
            {QStringLiteral("modelId"), model.modelId},
            {QStringLiteral("displayName"), model.displayName},
            {QStringLiteral("mode"), model.mode},
            {QStringLiteral("sizeGB"), model.sizeGB},
            {QStringLiteral("requiredVramGB"), model.requiredVramGB},
        });
    }
    // With nothing selected the need is 12 GB, which every tier below meets.
    if (!anySelected)
        maxVram = kVramWithoutModels;

    RecommendationRequirements &requirements = result.requirements;
    requirements.totalModelSizeGB = totalSize;
    requirements.baseOverheadGB = kBaseOverheadGB;
    requirements.bufferGB = kBufferFactor * totalSize;
    // For 30 GB of models the buffer is 0.3 * 30 = 9, so the total is 30 + 7 + 9 = 46 GB.
    requirements.totalWithBufferGB = (totalSize + kBaseOverheadGB) + requirements.bufferGB;
    requirements.maxVramGB = maxVram;

    const QList<StoragePlan> &plans = storagePlans();
    const double needed = requirements.totalWithBufferGB;
    // The limits are inclusive and must match the sizes in storagePlans(): 30 takes the first
    // plan, 46 the second, and anything above 50 the last.
    result.recommendedStorage = needed <= 30 ? plans[0] : needed <= 50 ? plans[1] : plans[2];

    const QList<GpuTier> &tiers = gpuTiers();
    // Tiers are added from the smallest VRAM up. A need of 12 lists all five, 16 leaves out
    // tiers[0], and 40 leaves only the last two.
    if (maxVram <= 12)
        result.compatibleGPUs.append(tiers[0]);
    if (maxVram <= 24) {
        result.compatibleGPUs.append(tiers[1]);
        result.compatibleGPUs.append(tiers[2]);
    }
    result.compatibleGPUs.append(tiers[3]);
    result.compatibleGPUs.append(tiers[4]);
    return result;
}

} // namespace OfflineRecommendation
