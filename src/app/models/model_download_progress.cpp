/*
 * Builds the texts for a download's state and the fraction behind its percentage.
 */
#include "models/model_download_progress.h"

#include <algorithm>

QString modelDownloadStatusText(ModelDownloadStatus status)
{
    const char *name = "notDownloaded";
    switch (status) {
    case ModelDownloadStatus::notDownloaded:
        name = "notDownloaded";
        break;
    case ModelDownloadStatus::checking:
        name = "checking";
        break;
    case ModelDownloadStatus::downloading:
        name = "downloading";
        break;
    case ModelDownloadStatus::waitingForNetwork:
        name = "waitingForNetwork";
        break;
    case ModelDownloadStatus::paused:
        name = "paused";
        break;
    case ModelDownloadStatus::verifying:
        name = "verifying";
        break;
    case ModelDownloadStatus::downloaded:
        name = "downloaded";
        break;
    case ModelDownloadStatus::failed:
        name = "failed";
        break;
    }
    return QStringLiteral("ModelDownloadStatus.") + QLatin1String(name);
}

double ModelDownloadProgress::fractionOf(qint64 downloaded, qint64 total)
{
    // The total is 0 while checking, so this also prevents a division by zero.
    if (total < 1)
        return 0;
    // More bytes than the total, say 12 of 10, still give 1.0, and a negative count gives 0.
    return std::clamp(double(downloaded) / double(total), 0.0, 1.0);
}

QString ModelDownloadProgress::formattedProgress() const
{
    constexpr double mebibyte = 1024.0 * 1024.0;
    // Uses the stored fraction rather than working it out, so whoever fills the struct must set
    // fraction along with the byte counts.
    return QStringLiteral("%1 MB / %2 MB (%3%)")
        .arg(double(downloaded) / mebibyte, 0, 'f', 1)
        .arg(double(total) / mebibyte, 0, 'f', 1)
        .arg(fraction * 100, 0, 'f', 1);
}
