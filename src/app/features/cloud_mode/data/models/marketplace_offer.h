#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One rentable GPU machine of the marketplace the service resells, with the
// service's fit judgement for the selected models and its prices in credits.
// A price that is none means "price unavailable".
struct MarketplaceOffer
{
    QString id;
    QString provider = QStringLiteral("vastai");
    QString gpuName = QStringLiteral("GPU");
    double vramGB = 0;
    qint64 inetUp = 0;
    qint64 inetDown = 0;
    double reliability = 0;
    double cudaVersion = 0;
    QString driverVersion;
    QString geolocation;
    qint64 directPortCount = 0;
    qint64 cpuCores = 0;
    double ramGB = 0;
    qint64 diskGB = 0;
    double dlperf = 0;
    double headroomVramGB = 0;
    QString fit = QStringLiteral("optimal");
    QString fitReason;
    std::optional<double> estimatedDownloadTimeMinutes;
    std::optional<qint64> storageGB;
    std::optional<double> computeCreditsPerHour;
    std::optional<double> storageCreditsPerHour;
    std::optional<double> totalCreditsPerHour;
    std::optional<double> bandwidthDownCreditsPerGB;
    std::optional<double> bandwidthUpCreditsPerGB;

    // "priceAvailable": false drops the three hourly prices; "creditsPerHour" and
    // "bandwidthCreditsPerGB" stand in for missing specific keys. Throws
    // RecordReadError when a key that is read has the wrong type.
    static MarketplaceOffer fromJson(const QJsonObject &json);

    bool operator==(const MarketplaceOffer &) const = default;
};
