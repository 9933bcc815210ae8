#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// Where one model's download stands.
enum class ModelDownloadStatus {
    notDownloaded,
    checking,
    downloading,
    waitingForNetwork,
    paused,
    verifying,
    downloaded,
    failed,
};

// "ModelDownloadStatus." followed by the value's name.
QString modelDownloadStatusText(ModelDownloadStatus status);

// One published state of a model's download.
struct ModelDownloadProgress
{
    QString modelId; // canonical id
    ModelDownloadStatus status = ModelDownloadStatus::notDownloaded;
    qint64 downloaded = 0;          // bytes counted as on disk
    qint64 total = 0;               // bytes of the whole model; 0 while checking
    double fraction = 0;            // downloaded / total, clamped to 0..1; 0 when total < 1
    std::optional<QString> file;    // the file being transferred, verified or waited for
    std::optional<QString> message; // the waiting text or the failure text

    // downloaded / total clamped to 0..1, or 0 when total is below 1.
    static double fractionOf(qint64 downloaded, qint64 total);

    // "500.0 MB / 1000.0 MB (50.0%)": mebibytes and the percentage, one decimal each.
    QString formattedProgress() const;

    bool operator==(const ModelDownloadProgress &) const = default;
};

Q_DECLARE_METATYPE(ModelDownloadProgress)
