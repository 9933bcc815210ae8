#include "services/library/library_media_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "services/common/private_files.h"
#include "services/common/worker_run.h"
#include "services/library/media_kind.h"

#include <cerrno>

#include "services/library/database_error.h"
#include "services/library/file_error_text.h"
#include "services/library/generation_media.h"
#include "services/common/diagnostics.h"

namespace {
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

QString LibraryMediaFolder::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // errno is read right after the call that failed: a short write (a full disk, a
    // file-size limit) leaves Qt's own error empty ("Unknown error").
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    // Its user's alone before any byte goes in (the copy being written has no name yet,
    // or one only the store uses).
    if (written)
        written = file.setPermissions(PrivateFiles::fileMode);
    if (written) {
        errno = 0;
        written = file.write(bytes) == bytes.size();
    }
    if (written) {
        errno = 0;
        written = file.commit();
    }
    if (written)
        return {};
    const int cause = errno;
    const QString reason = FileErrorText::describe(cause, file.errorString());
    file.cancelWriting();
    return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
}

QCoro::Task<QString> LibraryMediaFolder::store(QString id, QByteArray bytes, MediaKind kind)
{
    if (!isDecimalId(id))
        throw DatabaseError(
            QStringLiteral("The media of generation \"%1\" was not saved: its id is not a number.").arg(id));
    const QString path = QDir(m_path).filePath(id + QLatin1Char('.') + MediaKinds::extension(kind, bytes));
    // The write (and its flush to disk) grows with the media, so it runs on a worker
    // thread that owns its copies; this folder may go while it runs.
    const VideoThumbnailer thumbnailer = m_thumbnailer;
    const QString reason = co_await QtConcurrent::run(&LibraryMediaFolder::writeFile, path, std::move(bytes));
    if (!reason.isEmpty())
        throw DatabaseError(QStringLiteral("The media file \"%1\" could not be written: %2")
                                .arg(QDir::toNativeSeparators(path), reason),
                            reason);
    if (kind == MediaKind::video)
        co_await thumbnailer.makeThumbnail(path, thumbnailPathFor(path));
    co_return path;
}

LibraryMediaFolder::Reading LibraryMediaFolder::readFromDisk(QList<GenerationItem> items,
                                                             const LibraryMediaFolder &folder, const KnownMedia &known)
{
    Reading reading;
    // Media already read for a stored path is taken as it is (for a video: its thumbnail).
    const auto takeKnown = [&known](GenerationItem &item, const QString &path) {
        const auto it = known.constFind(path);
        if (it == known.cend())
            return false;
        item.imageBytes = *it;
        return true;
    };
    // Only where each file is: the bytes are read when something shows or uses them, so
    // a project of any size costs one look at each file here.
    for (qsizetype i = 0; i < items.size(); ++i) {
        GenerationItem &item = items[i];
        if (!item.imagePath)
            continue;
        const QString path = *item.imagePath;
        if (path.endsWith(QLatin1String(".mp4"))) {
            item.isVideo = true;
            item.videoPath = path;
            if (takeKnown(item, path))
                continue;
            item.imageFile = GenerationMedia::locate(thumbnailPathFor(path));
            if (!item.imageFile && QFile::exists(path) && folder.contains(path))
                reading.missingThumbnails.append(i);
            continue;
        }
        if (path.endsWith(QLatin1String(".wav")) || path.endsWith(QLatin1String(".mp3"))) {
            item.isAudio = true;
            item.audioPath = path;
        }
        if (!takeKnown(item, path))
            item.imageFile = GenerationMedia::locate(path);
    }
    reading.items = std::move(items);
    return reading;
}

QList<GenerationItem> LibraryMediaFolder::readThumbnails(QList<GenerationItem> items, const QList<qsizetype> &indices)
{
    for (const qsizetype i : indices)
        items[i].imageFile = GenerationMedia::locate(thumbnailPathFor(*items[i].imagePath));
    return items;
}

QCoro::Task<QList<GenerationItem>> LibraryMediaFolder::loadAll(QList<GenerationItem> items, KnownMedia known) const
{
    // The looks at the files grow with the project, so they run on a worker thread that
    // owns its copies (the folder's path and the items); the loop only waits for them.
    // ffmpeg runs as an awaited child process, one at a time, between the reads.
    const LibraryMediaFolder folder = *this; // this folder may go while the worker runs
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    auto read = [items = std::move(items), folder, known = std::move(known)]() mutable {
        return LibraryMediaFolder::readFromDisk(std::move(items), folder, std::move(known));
    };
    Reading reading = co_await WorkerRun::run(std::move(read));
    if (reading.missingThumbnails.isEmpty())
        co_return std::move(reading.items);
    for (const qsizetype i : std::as_const(reading.missingThumbnails)) {
        const QString video = *reading.items[i].imagePath;
        co_await folder.m_thumbnailer.makeThumbnail(video, thumbnailPathFor(video));
    }
    auto readThumbnails = [items = std::move(reading.items), missing = reading.missingThumbnails]() mutable {
        return LibraryMediaFolder::readThumbnails(std::move(items), missing);
    };
    co_return co_await WorkerRun::run(std::move(readThumbnails));
}

void LibraryMediaFolder::remove(const QString &storedPath) const
{
    if (!contains(storedPath)) {
        if (QFile::exists(storedPath))
            Diagnostics::log(
                "DatabaseService",
                QStringLiteral("Left a media file outside the library folder in place: %1").arg(storedPath));
        return;
    }
    removeIfExists(storedPath);
    if (storedPath.endsWith(QLatin1String(".mp4")))
        removeIfExists(thumbnailPathFor(storedPath));
}

std::optional<DatabaseError> LibraryMediaFolder::removeAll(LibraryMediaFolder folder, QStringList storedPaths)
{
    for (const QString &path : std::as_const(storedPaths)) {
        try {
            folder.remove(path);
        } catch (const DatabaseError &error) {
            return error;
        }
    }
    return std::nullopt;
}

int LibraryMediaFolder::removeLeftovers(LibraryMediaFolder folder, Records records, QDateTime before)
{
    if (!folder.isKnown() || records.failedById.isEmpty())
        return 0;
    const QDir dir(folder.m_path);
    const QString canonical = QFileInfo(folder.m_path).canonicalFilePath();
    if (canonical.isEmpty())
        return 0;
    // Names by file name inside this folder, so a path spelt another way still counts. The
    // rows name a few folders (most often this one): each is resolved once.
    QSet<QString> keep;
    QHash<QString, bool> isThisFolder;
    const auto keepName = [&](const QString &path) {
        // A stored path is absolute (the store writes it so): its folder and name are its
        // text before and after the last separator.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const bool plain = slash > 0 && QDir::isAbsolutePath(path);
        const QString parent = plain ? path.left(slash) : QFileInfo(path).absolutePath();
        auto known = isThisFolder.constFind(parent);
        if (known == isThisFolder.cend())
            known = isThisFolder.insert(parent, QFileInfo(parent).canonicalFilePath() == canonical);
        if (*known)
            keep.insert(plain ? path.mid(slash + 1) : QFileInfo(path).fileName());
    };
    for (const QString &path : std::as_const(records.namedPaths)) {
        keepName(path);
        if (path.endsWith(QLatin1String(".mp4")))
            keepName(thumbnailPathFor(path));
    }
    // The names the store gives: the id, then the kind's ending, and for a copy it began
    // and never committed, the six characters of its temporary name.
    static const QRegularExpression storeName(
        QStringLiteral("^([0-9]+)(?:_thumb\\.jpg|\\.(?:%1)(\\.[A-Za-z0-9]{6})?)$")
            .arg((MediaKinds::extensions(MediaKind::image) + MediaKinds::extensions(MediaKind::audio)
                  + MediaKinds::extensions(MediaKind::video))
                     .join(QLatin1Char('|'))));
    int removed = 0;
    // In the order the folder gives (no sort), by name first: only a file that may go is
    // looked at on disk.
    for (QDirIterator it(folder.m_path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
         it.hasNext();) {
        it.next();
        const QString name = it.fileName();
        if (keep.contains(name))
            continue;
        const QRegularExpressionMatch match = storeName.match(name);
        if (!match.hasMatch())
            continue;
        const auto row = records.failedById.constFind(match.captured(1));
        if (row == records.failedById.cend())
            continue;
        const bool uncommitted = match.capturedLength(2) > 0;
        // A generation still marked generating may have its answer here: it stays.
        if (!uncommitted && !*row)
            continue;
        const QFileInfo file(dir.filePath(name));
        if (file.isSymLink() || file.lastModified() >= before)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            ++removed;
        else
            Diagnostics::log("DatabaseService", QStringLiteral("A leftover media file could not be deleted: %1")
                                                    .arg(QDir::toNativeSeparators(file.absoluteFilePath())));
    }
    return removed;
}
