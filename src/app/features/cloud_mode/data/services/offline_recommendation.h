#pragma once

#include <QList>
#include <QStringList>

#include "features/cloud_mode/data/models/gpu_tier.h"
#include "features/cloud_mode/data/models/recommendation_result.h"
#include "features/cloud_mode/data/models/storage_plan.h"

// The sizing recommendation the studio computes by itself from the built-in model
// catalogue: shown at once while the service is asked, and used whenever the
// service gives no usable answer. Pure: no request, no state.
namespace OfflineRecommendation {

// Ids not in the catalogue are ignored; order and repetitions do not matter.
RecommendationResult calculateOfflineFallback(const QStringList &modelIds);

// The fixed plans (30, 50, 100 GB) and GPU tiers the computation chooses from.
const QList<StoragePlan> &storagePlans();
const QList<GpuTier> &gpuTiers();

} // namespace OfflineRecommendation
