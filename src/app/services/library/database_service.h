#pragma once

#include <chrono>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "services/library/generation_result_update.h"
#include "services/library/library_media_folder.h"
#include "models/generation_item.h"
#include "models/project_item.h"

// The studio's local library: projects, their generations and a few text settings
// in the SQLite file "velmora.db", and the generations' media files in the folder
// "saved_generations" beside it, both in the application-support folder
// (AppSupportDirectory). Every statement binds its values; nothing is spliced into
// SQL. Runs on the UI loop; only the thumbnail tool and the reading and writing of
// media files (a worker thread) run outside it.
//
// Failures are exceptions: DatabaseStateError when used before init(), DatabaseError
// for file and SQLite errors, RecordReadError for rows of the wrong shape.
//
// With GCC 12, build a record in a local before handing it over in a co_await
// expression: a brace-initialised temporary there (co_await insertProject(ProjectItem{...}))
// is destroyed twice.
class DatabaseService : public QObject
{
    Q_OBJECT
public:
    // A library in the given folder; empty: the application-support folder, resolved when
    // init() runs (the studio's library, made by the services builder).
    explicit DatabaseService(const QString &folder = {}, QObject *parent = nullptr);
    ~DatabaseService() override;

    // Opens the database and prepares the media folder; nothing once open. Throws
    // DatabaseError with a message for the user when the folder cannot be created or
    // written, or the file cannot be opened, is not a library or comes from a newer
    // version; such a file is left as it was.
    QCoro::Task<void> init();
    bool isOpen() const { return m_open; }
    // Throws DatabaseStateError when not open.
    QSqlDatabase db() const;
    // Known from the start of init().
    QString mediaFolder() const { return m_media.path(); }
    QString databasePath() const { return m_databasePath; }
    VideoThumbnailer &thumbnailer() { return m_media.thumbnailer(); }

    // Most recently updated first.
    QCoro::Task<QList<ProjectItem>> getAllProjects();
    // Replaces a project with the same id.
    QCoro::Task<void> insertProject(ProjectItem project);
    QCoro::Task<void> touchProject(QString id);
    QCoro::Task<void> updateProjectTitle(QString id, QString title);
    // Writes the given flag (the caller passes the negation of the current one).
    QCoro::Task<void> toggleProjectPinned(QString id, bool pinned);
    // The project's media files (inside the media folder only), its generations and
    // the project. A file that cannot be removed stops it before any row goes.
    QCoro::Task<void> deleteProject(QString id);

    // A plain insert: a second row with the same id fails with the constraint error.
    // Also touches the owning project.
    QCoro::Task<void> insertGeneration(GenerationItem item);
    // Stores a generation's outcome and returns the media file's path, if one was
    // written. A generation without a row (deleted meanwhile) stores nothing and keeps
    // no file; a stored outcome is announced with generationResultStored(). Non-empty bytes become "<id>.mp4" (with a first-frame thumbnail),
    // "<id>.wav" or a picture named by its format ("<id>.png", "<id>.jpg", …) by the
    // flags and the bytes' own signature; no bytes
    // clear the stored path. When the media cannot be written the row is marked
    // failed with the reason, then the DatabaseError is thrown.
    QCoro::Task<std::optional<QString>> updateGenerationResult(QString id, GenerationResultUpdate result);
    // Oldest first, as records: their media files are found (imageFile; video
    // thumbnails made when missing), not read (GenerationMedia reads them when needed).
    // The rows are read in slices of `readSlice` of loop time, with a turn of the loop
    // between them; the read throws DatabaseStateError when the library goes meanwhile.
    QCoro::Task<QList<GenerationItem>> getGenerationsForProject(QString projectId);
    // The same, but rows whose stored path is `known` (media the caller already holds)
    // take those bytes as imageBytes; leave out what may have been rewritten.
    QCoro::Task<QList<GenerationItem>> getGenerationsForProject(QString projectId,
                                                                LibraryMediaFolder::KnownMedia known);

    // Removes the files of the media folder that no generation names (a video's
    // thumbnail counts as named with its video), and only those; files newer than the
    // start of the sweep stay. The number removed. init() runs it once.
    QCoro::Task<int> sweepUnnamedMedia();

    QCoro::Task<std::optional<QString>> getSetting(QString key);
    QCoro::Task<void> setSetting(QString key, QString value);

    std::chrono::nanoseconds readSlice = std::chrono::milliseconds(6);

signals:
    // A generation's outcome was stored (by whichever workspace or job ran it), so
    // every open workspace can show it.
    void generationResultStored(const QString &generationId, GenerationStatus status);

private:
    void open(const QString &folder);
    bool hasGeneration(const QString &id);
    // Removes a media file that no row names; a failure is logged, not thrown.
    void removeUnnamedMedia(const QString &path);
    // The file's schema version once it is known to be a library this version can
    // use (0: a new, empty file). Throws DatabaseError otherwise; reads only.
    int checkLibrary();
    void createSchema();
    void renameLegacyModels();
    void ensureSettingsTable();
    void markMediaFailed(const QString &id, const QString &reason);

    QString m_folder;
    QString m_connectionName;
    QString m_databasePath;
    QSqlDatabase m_db;
    bool m_open = false;
    LibraryMediaFolder m_media;
};
