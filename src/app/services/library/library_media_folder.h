#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "services/library/database_error.h"
#include "services/library/media_kind.h"
#include "models/generation_item.h"
#include "services/library/video_thumbnailer.h"

// The library's media folder: one file per generation, named by the generation's
// id ("<id>.mp4" with "<id>_thumb.jpg", "<id>.wav", "<id>.png" or "<id>.jpg" and so on
// by the picture's own format). Only decimal ids
// make file names, and only files directly inside the folder are written or removed.
class LibraryMediaFolder
{
public:
    void setPath(const QString &path) { m_path = path; }
    QString path() const { return m_path; }
    bool isKnown() const { return !m_path.isEmpty(); }

    VideoThumbnailer &thumbnailer() { return m_thumbnailer; }

    static bool isDecimalId(const QString &id);
    // "<video without .mp4>_thumb.jpg".
    static QString thumbnailPathFor(const QString &videoPath);

    // Writes the bytes to "<id>.<extension>", replacing any file there, and for a
    // video makes its thumbnail. Returns the path. Throws DatabaseError when the id
    // is not decimal or the file cannot be written.
    QCoro::Task<QString> store(QString id, QByteArray bytes, MediaKind kind);

    // Media already read, by stored path (for a video: its thumbnail).
    using KnownMedia = QHash<QString, QByteArray>;
    // The items with imageFile, isVideo, videoPath, isAudio and audioPath filled in from
    // their imagePath, in the same order; makes missing video thumbnails. No media is
    // read: the files are only found (on a worker thread while the caller's loop goes
    // on); an item whose path is `known` takes those bytes as imageBytes instead.
    QCoro::Task<QList<GenerationItem>> loadAll(QList<GenerationItem> items, KnownMedia known) const;

    // Removes the media file at this stored path and, for a video, its thumbnail.
    // Files already gone are fine; a path outside the folder is left alone. Throws
    // DatabaseError when a file cannot be removed.
    void remove(const QString &storedPath) const;

    // remove() for each stored path, in their order, up to the first file that exists and
    // cannot be removed: its error is returned, and it and the files after it stay (the
    // ones before are gone). Run on a worker: it touches only the files.
    static std::optional<DatabaseError> removeAll(LibraryMediaFolder folder, QStringList storedPaths);

    // What the library records of its generations, for the start-up sweep: by id, whether
    // the generation failed (it was interrupted or its store failed, so it holds no
    // media), and the paths that rows name (a video's thumbnail counts with its video).
    struct Records
    {
        QHash<QString, bool> failedById;
        QStringList namedPaths;
    };
    // Removes only the leftovers the store can prove are its own, directly inside the
    // folder and last changed before `before`: a file named for a generation of this
    // library ("<id>.jpg", "<id>.mp4", "<id>_thumb.jpg", "<id>.wav") that no row names,
    // when that generation is recorded as failed, and a copy the store began for such a
    // generation and never committed ("<id>.jpg.Ab12Cd"). Anything it cannot tie to a
    // row stays where it is (the files of another or a lost library, the user's own).
    // Returns how many went. Run on a worker: it touches only the files.
    static int removeLeftovers(LibraryMediaFolder folder, Records records, QDateTime before);

    // The path names a file directly inside the folder.
    bool contains(const QString &path) const;

private:
    // What one pass over the files found; missingThumbnails: indices of videos
    // whose thumbnail is still to be made.
    struct Reading
    {
        QList<GenerationItem> items;
        QList<qsizetype> missingThumbnails;
    };
    // Run on a worker thread: they touch nothing but their arguments and the files.
    static Reading readFromDisk(QList<GenerationItem> items, const LibraryMediaFolder &folder, const KnownMedia &known);
    // Writes the file atomically; the reason when it could not be written, else empty.
    static QString writeFile(const QString &path, const QByteArray &bytes);
    static QList<GenerationItem> readThumbnails(QList<GenerationItem> items, const QList<qsizetype> &indices);

    QString m_path;
    VideoThumbnailer m_thumbnailer;
};
