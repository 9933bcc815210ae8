#pragma once

#include <QJsonObject>

// Sizes and memory needs of a set of selected models.
struct RecommendationRequirements
{
    double totalModelSizeGB = 0;
    double baseOverheadGB = 7;
    double bufferGB = 0;
    double totalWithBufferGB = 0;
    double maxVramGB = 0;

    // Throws RecordReadError when a key has the wrong type.
    static RecommendationRequirements fromJson(const QJsonObject &json);

    bool operator==(const RecommendationRequirements &) const = default;
};
