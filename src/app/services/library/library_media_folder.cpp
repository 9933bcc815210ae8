#include "services/library/library_media_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "services/library/database_error.h"
#include "services/common/diagnostics.h"

namespace {
std::optional<QByteArray> readIfExists(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void removeIfExists(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.remove())
        throw DatabaseError(QStringLiteral("The media file \"%1\" could not be deleted: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}
} // namespace

bool LibraryMediaFolder::isDecimalId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString LibraryMediaFolder::thumbnailPathFor(const QString &videoPath)
{
    QString base = videoPath;
    if (base.endsWith(QLatin1String(".mp4")))
        base.chop(4);
    return base + QStringLiteral("_thumb.jpg");
}

bool LibraryMediaFolder::contains(const QString &path) const
{
    if (!isKnown() || path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString folder = QFileInfo(m_path).canonicalFilePath();
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && parent == folder;
}

QCoro::Task<QString> LibraryMediaFolder::store(QString id, QByteArray bytes, MediaKind kind)
{
    if (!isDecimalId(id))
        throw DatabaseError(
            QStringLiteral("The media of generation \"%1\" was not saved: its id is not a number.").arg(id));
    const QString path = QDir(m_path).filePath(id + QLatin1Char('.') + MediaKinds::extension(kind));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DatabaseError(QStringLiteral("The media file \"%1\" could not be written: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (kind == MediaKind::video) {
        const VideoThumbnailer thumbnailer = m_thumbnailer; // this folder may go while ffmpeg runs
        co_await thumbnailer.makeThumbnail(path, thumbnailPathFor(path));
    }
    co_return path;
}

QCoro::Task<GenerationItem> LibraryMediaFolder::load(GenerationItem item) const
{
    if (!item.imagePath)
        co_return item;
    const QString path = *item.imagePath;
    if (path.endsWith(QLatin1String(".mp4"))) {
        item.isVideo = true;
        item.videoPath = path;
        const QString thumbnail = thumbnailPathFor(path);
        if (!QFile::exists(thumbnail) && QFile::exists(path) && contains(path)) {
            const VideoThumbnailer thumbnailer = m_thumbnailer;
            co_await thumbnailer.makeThumbnail(path, thumbnail);
        }
        item.imageBytes = readIfExists(thumbnail);
        co_return item;
    }
    if (path.endsWith(QLatin1String(".wav")) || path.endsWith(QLatin1String(".mp3"))) {
        item.isAudio = true;
        item.audioPath = path;
    }
    item.imageBytes = readIfExists(path);
    co_return item;
}

void LibraryMediaFolder::remove(const QString &storedPath) const
{
    if (!contains(storedPath)) {
        if (QFile::exists(storedPath))
            Diagnostics::log("DatabaseService",
                             QStringLiteral("Left a media file outside the library folder in place: %1")
                                 .arg(storedPath));
        return;
    }
    removeIfExists(storedPath);
    if (storedPath.endsWith(QLatin1String(".mp4")))
        removeIfExists(thumbnailPathFor(storedPath));
}
