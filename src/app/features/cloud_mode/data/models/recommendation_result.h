#pragma once

#include <QJsonObject>
#include <QList>

#include "features/cloud_mode/data/models/gpu_tier.h"
#include "features/cloud_mode/data/models/recommendation_requirements.h"
#include "features/cloud_mode/data/models/storage_plan.h"

// A sizing recommendation for a set of selected models.
struct RecommendationResult
{
    QList<QJsonObject> selectedModels; // each as received
    RecommendationRequirements requirements;
    StoragePlan recommendedStorage;
    QList<GpuTier> compatibleGPUs;

    // Missing "requirements" and "recommendedStorage" read as empty objects (their
    // defaults). Throws RecordReadError when a key or list element has the wrong type.
    static RecommendationResult fromJson(const QJsonObject &json);

    bool operator==(const RecommendationResult &) const = default;
};
