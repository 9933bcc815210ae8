#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One GPU class of a recommendation.
struct GpuTier
{
    QString id; // such as "rtx-4090-24gb"
    QString name;
    double vramGB = 0;
    double ramGB = 0;
    double pricePerHour = 0;
    QString tier = QStringLiteral("balanced"); // price class
    QStringList tags;
    double headroomVramGB = 0;
    QString fit = QStringLiteral("optimal");
    std::optional<QString> reason;
    std::optional<double> creditsPerHour;

    // "tags" elements are taken as text whatever their type. Throws RecordReadError
    // when a key has the wrong type.
    static GpuTier fromJson(const QJsonObject &json);

    bool operator==(const GpuTier &) const = default;
};
