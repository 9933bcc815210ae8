// Takes a driving video's first frame with ffmpeg, in a private temporary folder.
#include "services/workspace/video_first_frame.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "services/common/media_codec.h"
#include "services/library/video_thumbnailer.h"

namespace {

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.flush();
}

// A frame is a small JPEG; anything beyond this is not what was asked for.
constexpr qint64 kFrameCap = 32LL * 1024 * 1024;

std::optional<QByteArray> readFrame(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kFrameCap)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString stampedName(const char *prefix, const char *suffix)
{
    return QStringLiteral("%1%2%3")
        .arg(QLatin1String(prefix))
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QLatin1String(suffix));
}

} // namespace

QCoro::Task<std::optional<QByteArray>> VideoFirstFrame::extract(QByteArray videoBytes) const
{
    const Options options = m_options;
    try {
        const QString root = options.tempRoot.isEmpty() ? QDir::tempPath() : options.tempRoot;
        // QTemporaryDir makes the folder with mode 700 under an unpredictable name and
        // removes it with whatever is left inside when it goes out of scope.
        QTemporaryDir folder(QDir(root).filePath(QStringLiteral("halvex-frame-XXXXXX")));
        if (!folder.isValid())
            co_return std::nullopt;
        const QString videoPath = folder.filePath(stampedName("tmp_vid_", ".mp4"));
        const QString framePath = folder.filePath(stampedName("tmp_thumb_", ".jpg"));

        const bool large = videoBytes.size() > MediaCodec::kOffLoopThreshold;
        // Named first: a temporary inside the co_await would be destroyed twice (GCC 12).
        auto write = [videoPath, videoBytes] { return writeWhole(videoPath, videoBytes); };
        const bool written = co_await MediaCodec::runOffLoopIf(large, std::move(write));
        if (!written)
            co_return std::nullopt;

        VideoThumbnailer thumbnailer;
        thumbnailer.setProgram(options.program);
        thumbnailer.setTimeout(options.timeout);
        const bool ran = co_await thumbnailer.makeThumbnail(videoPath, framePath);
        if (!ran)
            co_return std::nullopt;
        co_return readFrame(framePath);
    } catch (...) {
        co_return std::nullopt;
    }
}
