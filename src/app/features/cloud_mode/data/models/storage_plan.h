#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One storage volume size the user can rent.
struct StoragePlan
{
    QString id; // such as "50gb"
    QString name;
    double sizeGB = 0;
    double pricePerMonth = 0;
    std::optional<double> creditsPerMonth;
    std::optional<double> creditsPerHour;

    // Throws RecordReadError when a key has the wrong type.
    static StoragePlan fromJson(const QJsonObject &json);

    bool operator==(const StoragePlan &) const = default;
};
