#pragma once

#include <chrono>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <memory>
#include <optional>
#include <type_traits>

#include "services/library/database_error.h"
#include "services/library/generation_page.h"
#include "services/library/generation_result_update.h"
#include "services/library/generation_rows.h"
#include "services/library/library_media_folder.h"
#include "services/library/sql_statements.h"
#include "services/library/sqlite_rows.h"
#include "models/generation_item.h"
#include "models/project_item.h"

class QLockFile;

// The studio's local library: projects, their generations and a few text settings
// in the SQLite file "velmora.db", and the generations' media files in the folder
// "saved_generations" beside it, both in the application-support folder
// (AppSupportDirectory). Every statement binds its values; nothing is spliced into
// SQL. Runs on the UI loop; only the thumbnail tool and the reading, writing and removing of
// media files run outside it, on a worker thread. Reads of many rows go through SQLite's own
// statement API, in slices of loop time.
//
// Failures are exceptions: DatabaseStateError when used before init(), DatabaseError
// for file and SQLite errors, RecordReadError for rows of the wrong shape.
//
// A library another program holds locked is never waited for on the loop: SQLite
// answers busy at once, and the operation is tried again on a timer (changes in the
// order they came, reads beside them) for up to Options::busyBound; then it fails with
// DatabaseBusyError.
// Storing a generation's outcome waits on past the bound (its media is already in the
// folder) and says so once with waitingForLibrary().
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

    struct Options
    {
        // How long an operation waits for a library another program holds locked.
        std::chrono::milliseconds busyBound = std::chrono::seconds(5);
        // How often such a library is tried again meanwhile.
        std::chrono::milliseconds busyRetry = std::chrono::milliseconds(100);
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Opens the database and prepares the media folder; nothing once open. The folder
    // is 0700 and every file the library makes in it 0600 from its creation. Throws
    // StudioAlreadyOpenError while another studio holds the library (a lock file in the
    // folder, held until this service goes), and DatabaseError with a message for the
    // user when the folder cannot be created or written, or the file cannot be opened,
    // is damaged (cut short, a bad page), is not a library or comes from a newer
    // version; such a file is left as it was.
    QCoro::Task<void> init();
    bool isOpen() const { return m_open; }
    // Closes the library and lets go of its lock, as the studio does when it quits (a
    // later init() opens it again). Work still under way then fails as not open.
    void close();
    // Throws DatabaseStateError when not open.
    QSqlDatabase db() const;
    // Known from the start of init().
    QString mediaFolder() const { return m_media.path(); }
    QString databasePath() const { return m_databasePath; }
    VideoThumbnailer &thumbnailer() { return m_media.thumbnailer(); }
    // How the reads take the rows' texts: as UTF-8 bytes when the file keeps its text so.
    GenerationRows::TextForm textForm() const { return m_textForm; }

    // Most recently updated first. A long history is read in slices of `readSlice` of loop
    // time, with a turn of the loop between them.
    QCoro::Task<QList<ProjectItem>> getAllProjects();
    // One project, or none when it has no row.
    QCoro::Task<std::optional<ProjectItem>> getProject(QString id);
    // Replaces a project with the same id.
    QCoro::Task<void> insertProject(ProjectItem project);
    QCoro::Task<void> touchProject(QString id);
    QCoro::Task<void> updateProjectTitle(QString id, QString title);
    // Writes the given flag (the caller passes the negation of the current one).
    QCoro::Task<void> toggleProjectPinned(QString id, bool pinned);
    // The media files of the project's generations (inside the media folder only), then its
    // generations, then the project. A library another program holds past the bound ends it
    // before any file goes. The paths are read in slices of `readSlice` of loop time and the
    // files removed on a worker, oldest generation first; the first file that exists and
    // cannot be removed ends the delete with its DatabaseError before any row goes (the
    // files before it stay gone). Then the rows go in transactions of `deleteSlice` of loop
    // time, a turn of the loop between them, the project's row in the last. A delete cut
    // short there (the library closing, held past the bound) leaves the project with the
    // generations it had no time for, whose files are gone; the file of a row stored while
    // it ran goes with its row.
    QCoro::Task<void> deleteProject(QString id);

    // One generation as a record of the feed's reads (its media file found, not read), or
    // none when it has no row.
    QCoro::Task<std::optional<GenerationItem>> getGeneration(QString id);
    // Whether the project holds any generation (one look through its time index).
    QCoro::Task<bool> projectHasGenerations(QString projectId);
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
    // Every generation of the project, oldest first (by time, then in the order they were
    // written), as records: their media files are found (imageFile; video thumbnails made
    // when missing), not read (GenerationMedia reads them when needed). The rows are read
    // through the project's time index in slices of `readSlice` of loop time, with a turn of
    // the loop between them; the read throws DatabaseStateError when the library goes
    // meanwhile.
    QCoro::Task<QList<GenerationItem>> getGenerationsForProject(QString projectId);
    // The same, but rows whose stored path is `known` (media the caller already holds)
    // take those bytes as imageBytes; leave out what may have been rewritten.
    QCoro::Task<QList<GenerationItem>> getGenerationsForProject(QString projectId,
                                                                LibraryMediaFolder::KnownMedia known);
    // The newest `limit` generations older than `before` (the project's newest without it),
    // oldest first, read newest first through the index: what a feed shows first, then
    // the older stretches as it is scrolled toward them. A read costs its rows, not the
    // project's.
    QCoro::Task<GenerationPage> getGenerationPage(QString projectId, std::optional<FeedPlace> before, int limit,
                                                  LibraryMediaFolder::KnownMedia known = {});
    // Every generation from `from` on (all without it), oldest first: the stretch a feed
    // holds, read again; rows whose stored path is `known` take those bytes.
    QCoro::Task<GenerationPage> getGenerationsFrom(QString projectId, std::optional<FeedPlace> from,
                                                   LibraryMediaFolder::KnownMedia known);

    // Removes the leftovers of stores that never finished, and only those (see
    // LibraryMediaFolder::removeLeftovers): with a new, empty or another library it
    // removes nothing. Files newer than the start of the sweep stay. The number removed.
    // init() runs it once.
    QCoro::Task<int> sweepLeftoverMedia();

    // The generations still marked generating (by an earlier run, or by a job under way):
    // their ids and model names, read through an index of those alone.
    struct UnfinishedGeneration
    {
        QString id;
        QString modelName;
    };
    QCoro::Task<QList<UnfinishedGeneration>> getUnfinishedGenerations();

    // A generation still marked generating whose media the store had written whole
    // ("<id>.jpg" or another picture ending, "<id>.wav", "<id>.mp4") when its row could not be updated (the studio
    // closed first) becomes completed with that file (a video's thumbnail is made when
    // it is read). False when there is no such file.
    QCoro::Task<bool> completeFromWrittenMedia(QString id);

    QCoro::Task<std::optional<QString>> getSetting(QString key);
    QCoro::Task<void> setSetting(QString key, QString value);

    std::chrono::nanoseconds readSlice = std::chrono::milliseconds(6);
    // How long the rows of one transaction of a deleted project's generations take (at
    // least one batch): short, as its commit may check the log into the file (about 5 ms
    // more).
    std::chrono::nanoseconds deleteSlice = std::chrono::milliseconds(1);

signals:
    // An outcome has waited longer than the bound for a library another program holds
    // locked; it is stored once the library is free. A sentence for the user.
    void waitingForLibrary(const QString &message);
    // A generation's outcome was stored (by whichever workspace or job ran it), so
    // every open workspace can show it.
    void generationResultStored(const QString &generationId, GenerationStatus status);

private:
    enum class Patience { bounded, untilFree };
    // Reads do not wait behind changes that wait (another program's lock leaves them
    // readable); changes run in the order they came.
    enum class Access { change, read };
    // Runs the statements of `work` (no awaits inside) once the library is free: at once
    // when nothing waits before it, else after the changes that came before it, trying
    // again every busyRetry while another program holds the library.
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work &>> whenFree(Work work, Patience patience = Patience::bounded,
                                                       Access access = Access::change);
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work &>> whenReadable(Work work)
    {
        return whenFree(std::move(work), Patience::bounded, Access::read);
    }
    // Runs `work` in one write transaction taken up front, so a busy library stops it
    // before its first change and a retry never finds half of it done.
    template<typename Work>
    std::invoke_result_t<Work &> inTransaction(Work &work);
    // An operation's place in the order of waiting ones.
    struct Turn
    {
        Turn(DatabaseService *service, bool inLine)
            : service(service), inLine(inLine), ticket(inLine ? service->m_nextTicket++ : 0)
        {
        }
        ~Turn()
        {
            if (service && inLine)
                service->passTurn(ticket);
        }
        bool isMine() const { return service && (!inLine || service->m_serving == ticket); }
        QPointer<DatabaseService> service;
        bool inLine;
        quint64 ticket;
    };
    void passTurn(quint64 ticket);
    QString busyMessage() const;
    // Deletes the oldest generations of a project of one batch, adding the paths their rows
    // name that are not among `removed` to `late`; false when no row of the project is left.
    bool deleteGenerationBatch(const QString &projectId, const QSet<QString> &removed, QStringList &late);

    void lockFolder(const QString &folder);
    void open(const QString &folder);
    bool hasGeneration(const QString &id);
    // The bounds of a stretch of a project's feed: from a place on, before a place, and
    // the newest `limit` rows of what is left (every row without a limit).
    struct Stretch
    {
        std::optional<FeedPlace> from;
        std::optional<FeedPlace> before;
        int limit = 0;
    };
    QCoro::Task<GenerationPage> readStretch(QString projectId, Stretch stretch, LibraryMediaFolder::KnownMedia known);
    // The projects of a statement's WHERE part (all with none), newest change first, read
    // in slices of `readSlice` of loop time.
    QCoro::Task<QList<ProjectItem>> readProjects(QString where, QVariantList values);
    // Removes a media file that no row names; a failure is logged, not thrown.
    void removeUnnamedMedia(const QString &path);
    // The file's schema version (0: a new, empty file). Throws DatabaseError when it comes
    // from a newer version; reads only.
    int readVersion();
    // The integrity check's first line ("ok" for a whole file); reads only.
    QString pageCheckVerdict();
    // Throws DatabaseError unless the file is a library this version can use, by the
    // integrity check's verdict and its tables; reads only.
    void checkLibrary(int userVersion, const QString &verdict);
    void createSchema();
    void renameLegacyModels();
    // Steps through `rows` in slices of readSlice of loop time, with a turn of the loop
    // between them, handing each row to `each`; throws DatabaseStateError when the library
    // goes meanwhile.
    template<typename Each>
    QCoro::Task<void> readInSlices(SqliteRows &rows, Each each);
    void ensureSettingsTable();
    void markMediaFailed(const QString &id, const QString &reason);

    QString m_folder;
    QString m_connectionName;
    QString m_databasePath;
    QSqlDatabase m_db;
    bool m_open = false;
    // The connection's prepared statements for the reads of many rows.
    std::shared_ptr<SqliteRows::Pool> m_statements;
    GenerationRows::TextForm m_textForm = GenerationRows::TextForm::text;
    LibraryMediaFolder m_media;
    std::unique_ptr<QLockFile> m_lock;
    Options m_options;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    QSet<quint64> m_passedEarly;
};

template<typename Work>
QCoro::Task<std::invoke_result_t<Work &>> DatabaseService::whenFree(Work work, Patience patience, Access access)
{
    using Result = std::invoke_result_t<Work &>;
    QPointer<DatabaseService> self(this);
    Turn turn(this, access == Access::change);
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    while (true) {
        const bool pastBound = std::chrono::milliseconds(waited.elapsed()) >= m_options.busyBound;
        if (turn.isMine()) {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    co_return;
                } else {
                    co_return work();
                }
            } catch (const DatabaseBusyError &) {
                if (pastBound && patience == Patience::bounded)
                    throw DatabaseBusyError(busyMessage());
            }
        } else if (pastBound && patience == Patience::bounded) {
            throw DatabaseBusyError(busyMessage());
        }
        if (pastBound && !told) {
            told = true;
            emit waitingForLibrary(QStringLiteral("The library is held locked by another program. The result is "
                                                  "kept and will be saved as soon as that program lets it go."));
        }
        co_await QCoro::sleepFor(m_options.busyRetry);
        if (!self || !m_open)
            throw DatabaseStateError();
    }
}

template<typename Work>
std::invoke_result_t<Work &> DatabaseService::inTransaction(Work &work)
{
    SqlStatements::run(db(), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
            work();
            SqlStatements::run(db(), QStringLiteral("COMMIT"));
        } else {
            auto result = work();
            SqlStatements::run(db(), QStringLiteral("COMMIT"));
            return result;
        }
    } catch (...) {
        try {
            SqlStatements::run(db(), QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError &) {
            // Nothing was begun, or SQLite rolled back already.
        }
        throw;
    }
}
