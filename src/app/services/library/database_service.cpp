#include "services/library/database_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "services/common/app_support_directory.h"
#include "services/common/diagnostics.h"
#include "services/common/private_files.h"
#include "services/library/database_error.h"
#include "services/library/file_error_text.h"
#include "services/library/generation_rows.h"
#include "services/library/legacy_model_names.h"
#include "services/library/media_kind.h"
#include "services/library/sql_statements.h"
#include "services/common/worker_run.h"

using SqlStatements::run;

namespace {

const QString kDatabaseFile = QStringLiteral("velmora.db");
const QString kMediaFolder = QStringLiteral("saved_generations");
const QString kLockFile = QStringLiteral("studio.lock");
constexpr int kSchemaVersion = 1;

const QString kCreateProjects = QStringLiteral("CREATE TABLE projects ("
                                               "id TEXT PRIMARY KEY, "
                                               "title TEXT NOT NULL, "
                                               "is_pinned INTEGER NOT NULL DEFAULT 0, "
                                               "created_at INTEGER NOT NULL, "
                                               "updated_at INTEGER NOT NULL)");
const QString kCreateGenerations = QStringLiteral(
    "CREATE TABLE generations ("
    "id TEXT PRIMARY KEY, "
    "project_id TEXT NOT NULL, "
    "prompt TEXT NOT NULL, "
    "negative_prompt TEXT, "
    "aspect_ratio TEXT NOT NULL, "
    "model_name TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL, "
    "status TEXT NOT NULL, "
    "image_path TEXT, "
    "seed INTEGER, "
    "inference_time_ms INTEGER, "
    "active_loras TEXT, "
    "error_message TEXT, "
    "FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE CASCADE)");
const QString kCreateIndex = QStringLiteral("CREATE INDEX idx_generations_project ON generations(project_id)");
// Each project's rows by time (then by rowid, which every index entry ends with): a feed
// reads its newest rows first, and any stretch of it in order, without a sort that would
// read the whole project first. A library made before it gets it when it is opened.
const QString kCreateTimeIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_generations_project_time ON generations(project_id, timestamp)");
// The generations still marked generating, which start-up looks for in a library of any
// size: few rows, and only those, in the index. The query names the same condition in its
// text, as SQLite uses a partial index only for a WHERE part that implies the index's own
// (a bound value does not). An older studio keeps the index up to date as SQLite does.
const QString kStillGenerating = QStringLiteral("status = 'generating'");
const QString kCreateGeneratingIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_generations_generating ON generations(status) WHERE ")
    + kStillGenerating;
const QString kCreateSettings = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

DatabaseService::DatabaseService(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
    static std::atomic<int> serial{0};
    m_connectionName = QStringLiteral("halvex-library-%1").arg(++serial);
}

DatabaseService::~DatabaseService()
{
    close();
}

void DatabaseService::close()
{
    m_open = false;
    // SQLite closes no connection that still has statements.
    if (m_statements) {
        m_statements->closeAll();
        m_statements.reset();
    }
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_lock.reset();
}

QSqlDatabase DatabaseService::db() const
{
    if (!m_open)
        throw DatabaseStateError();
    return m_db;
}

QCoro::Task<void> DatabaseService::init()
{
    if (m_open)
        co_return;
    const QString folder = m_folder.isEmpty() ? AppSupportDirectory::path() : m_folder;
    if (folder.isEmpty())
        throw DatabaseError(QStringLiteral("The studio's library folder could not be determined."));
    m_media.setPath(QDir(folder).filePath(kMediaFolder));
    for (const QString &path : {folder, m_media.path()}) {
        errno = 0;
        if (!PrivateFiles::makeFolder(path)) {
            const QString reason = FileErrorText::describe(errno);
            throw DatabaseError(
                QStringLiteral("The library folder \"%1\" could not be created: %2.").arg(native(path), reason),
                reason);
        }
    }
    lockFolder(folder);
    try {
        // A library another program holds locked is tried again on a timer, the window
        // answering meanwhile.
        QElapsedTimer waited;
        waited.start();
        while (true) {
            try {
                open(folder);
                break;
            } catch (const DatabaseBusyError &) {
                if (std::chrono::milliseconds(waited.elapsed()) >= m_options.busyBound)
                    throw DatabaseError(QStringLiteral("The library database \"%1\" is held locked by another "
                                                       "program. Close that program, then start the studio again.")
                                            .arg(native(m_databasePath)));
            }
            QPointer<DatabaseService> self(this);
            co_await QCoro::sleepFor(m_options.busyRetry);
            if (!self)
                co_return;
        }
    } catch (...) {
        m_lock.reset();
        throw;
    }
    // The lock goes with the process's event loop: the next studio need not wait for
    // this one's last clean-up.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DatabaseService::close, Qt::UniqueConnection);
    // Leftovers of stores that never finished go before anything new is written; the
    // sweep removes only what it can tie to a failed or unfinished store of this library.
    try {
        const int removed = co_await sweepLeftoverMedia();
        if (removed > 0)
            Diagnostics::log("DatabaseService", QStringLiteral("Removed %1 leftover media file(s).").arg(removed));
    } catch (const DatabaseError &error) {
        Diagnostics::log("DatabaseService", QStringLiteral("Sweeping the media folder failed: ") + error.message());
    }
}

void DatabaseService::lockFolder(const QString &folder)
{
    if (m_lock)
        return;
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockFile));
    // Only a holder that has ended leaves a stale lock: a studio left open for days
    // still holds it.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        PrivateFiles::narrow(QDir(folder).filePath(kLockFile));
        m_lock = std::move(lock);
        return;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        lock->getLockInfo(&pid, &host, &program);
        throw StudioAlreadyOpenError(QStringLiteral("Another Halvex studio (process %1) has this library open. Use "
                                                    "that window, or close it before starting another.")
                                         .arg(pid));
    }
    throw DatabaseError(QStringLiteral("The library in \"%1\" could not be locked for this studio: %2.")
                            .arg(native(folder), lock->error() == QLockFile::PermissionError
                                                     ? QStringLiteral("the folder is read-only")
                                                     : QStringLiteral("the lock file could not be made")));
}

void DatabaseService::open(const QString &folder)
{
    m_databasePath = QDir(folder).filePath(kDatabaseFile);
    const QFileInfo file(m_databasePath);
    if (!QFileInfo(folder).isWritable() || (file.exists() && !file.isWritable()))
        throw DatabaseError(QStringLiteral("The library in \"%1\" is read-only; the studio needs "
                                           "to write there.")
                                .arg(native(folder)));

    // A new library file is its user's alone from the start; SQLite gives its journals
    // the file's own mode.
    errno = 0;
    if (!file.exists() && !PrivateFiles::makeFile(m_databasePath)) {
        const QString reason = FileErrorText::describe(errno);
        throw DatabaseError(
            QStringLiteral("The library database \"%1\" could not be created: %2.").arg(native(m_databasePath), reason),
            reason);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_databasePath);
    // SQLite answers at once when another program holds the file: the loop never waits
    // in SQLite's busy handler (operations are tried again on a timer instead).
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    try {
        if (!m_db.open())
            throw DatabaseError(m_db.lastError().text());
        // Only reads until the file is known to be a library of this version: a
        // damaged, foreign or newer file is refused as it is.
        const int userVersion = readVersion();
        // Every page is read once (a file cut short or with a damaged page inside is refused
        // like a damaged header) before anything is read from it or written to it, or to
        // its media folder. The check is one statement of SQLite's: it cannot be cut into
        // slices, and it stays on the loop with every other statement of the library.
        checkLibrary(userVersion, pageCheckVerdict());
        // A library of an earlier version (0644) becomes its user's alone.
        for (const char *suffix : {"", "-wal", "-shm"})
            PrivateFiles::narrow(m_databasePath + QLatin1String(suffix));
        run(m_db, QStringLiteral("PRAGMA journal_mode = WAL"));
        // The statements run on the UI loop, so a commit does not wait for the disk: the
        // write-ahead log is flushed at its checkpoints instead. The file stays whole
        // after a power cut; only the last commits may be lost then.
        run(m_db, QStringLiteral("PRAGMA synchronous = NORMAL"));
        if (userVersion == 0) {
            createSchema();
        } else {
            // A library made before either index gets it now, once.
            run(m_db, kCreateTimeIndex);
            run(m_db, kCreateGeneratingIndex);
            renameLegacyModels();
        }
        // The file's text encoding is fixed once it holds tables.
        QSqlQuery encoding = run(m_db, QStringLiteral("PRAGMA encoding"));
        m_textForm = encoding.next() && encoding.value(0).toString() == QLatin1String("UTF-8")
                         ? GenerationRows::TextForm::utf8
                         : GenerationRows::TextForm::text;
        m_statements = std::make_shared<SqliteRows::Pool>(SqliteRows::handleOf(m_db));
    } catch (const DatabaseError &error) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        if (dynamic_cast<const DatabaseBusyError *>(&error))
            throw;
        throw DatabaseError(QStringLiteral("The library database \"%1\" could not be opened: %2.")
                                .arg(native(m_databasePath), error.reason()));
    }
    m_open = true;
}

int DatabaseService::readVersion()
{
    // The first statement reads the file: a damaged file fails here.
    QSqlQuery version = run(m_db, QStringLiteral("PRAGMA user_version"));
    const int userVersion = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    if (userVersion > kSchemaVersion)
        throw DatabaseError(QStringLiteral("it was written by a newer version of the studio (format "
                                           "%1; this version reads format %2)")
                                .arg(userVersion)
                                .arg(kSchemaVersion));
    return userVersion;
}

QString DatabaseService::pageCheckVerdict()
{
    // Reads each page once without matching the indexes; its first line is "ok" for a whole file.
    SqliteRows check(m_db, QStringLiteral("PRAGMA quick_check(1)"));
    return check.next() ? check.utf16(0).toString().simplified() : QString();
}

void DatabaseService::checkLibrary(int userVersion, const QString &verdict)
{
    if (verdict != QLatin1String("ok"))
        throw DatabaseError(
            QStringLiteral("it is damaged (%1)").arg(verdict.isEmpty() ? QStringLiteral("no answer") : verdict));
    if (userVersion == 0) {
        // A new library is an empty file; anything with tables is someone else's.
        QSqlQuery tables = run(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        const bool empty = tables.next() && tables.value(0).toInt() == 0;
        tables.finish();
        if (!empty)
            throw DatabaseError(QStringLiteral("it is not a studio library (it holds other tables)"));
        return;
    }
    // Every column this version reads and writes must be there.
    const QStringList probes{
        QStringLiteral("SELECT id, title, is_pinned, created_at, updated_at FROM projects LIMIT 0"),
        QStringLiteral("SELECT project_id, %1 FROM generations LIMIT 0").arg(GenerationRows::selectColumns()),
    };
    for (const QString &probe : probes) {
        try {
            run(m_db, probe);
        } catch (const DatabaseError &error) {
            throw DatabaseError(QStringLiteral("it is not a studio library (%1)").arg(error.reason()));
        }
    }
}

void DatabaseService::createSchema()
{
    // One transaction, so an interrupted first start leaves no half-made library.
    if (!m_db.transaction())
        throw DatabaseError(m_db.lastError().text());
    try {
        run(m_db, kCreateProjects);
        run(m_db, kCreateGenerations);
        run(m_db, kCreateIndex);
        run(m_db, kCreateTimeIndex);
        run(m_db, kCreateGeneratingIndex);
        run(m_db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    } catch (...) {
        m_db.rollback();
        throw;
    }
    if (!m_db.commit())
        throw DatabaseError(m_db.lastError().text());
}

void DatabaseService::renameLegacyModels()
{
    // One read looks for every legacy name; only a library that holds one is written, so
    // opening needs no write otherwise.
    QVariantList legacy;
    QStringList marks;
    for (const auto &rename : LegacyModelNames::renames()) {
        legacy << rename.first;
        marks << QStringLiteral("?");
    }
    QStringList held;
    {
        SqliteRows rows(m_db,
                        QStringLiteral("SELECT DISTINCT model_name FROM generations WHERE model_name IN (%1)")
                            .arg(marks.join(QLatin1String(", "))),
                        legacy);
        while (rows.next())
            held << rows.utf16(0).toString();
    }
    for (const auto &[stored, replacement] : LegacyModelNames::renames()) {
        if (held.contains(stored))
            run(m_db, QStringLiteral("UPDATE generations SET model_name = ? WHERE model_name = ?"),
                {replacement, stored});
    }
}

template<typename Each>
QCoro::Task<void> DatabaseService::readInSlices(SqliteRows &rows, Each each)
{
    QPointer<DatabaseService> self(this);
    QElapsedTimer slice;
    slice.start();
    while (rows.next()) {
        each(rows);
        if (std::chrono::nanoseconds(slice.nsecsElapsed()) < readSlice)
            continue;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self || !m_open)
            throw DatabaseStateError();
        slice.restart();
    }
}

void DatabaseService::passTurn(quint64 ticket)
{
    if (ticket != m_serving) {
        // Left before its turn came (it gave up, or its task went).
        m_passedEarly.insert(ticket);
        return;
    }
    ++m_serving;
    while (m_passedEarly.remove(m_serving))
        ++m_serving;
}

QString DatabaseService::busyMessage() const
{
    return QStringLiteral("The library is held locked by another program; nothing was changed. Try again once "
                          "that program has let it go.");
}

void DatabaseService::ensureSettingsTable()
{
    run(db(), kCreateSettings);
}

QCoro::Task<QList<ProjectItem>> DatabaseService::getAllProjects()
{
    return readProjects(QString(), {});
}

QCoro::Task<std::optional<ProjectItem>> DatabaseService::getProject(QString id)
{
    // Named: GCC 12 takes a literal or a braced list inside a co_await expression badly.
    QString where = QStringLiteral(" WHERE id = ?");
    QVariantList values{id};
    const QList<ProjectItem> found = co_await readProjects(std::move(where), std::move(values));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<QList<ProjectItem>> DatabaseService::readProjects(QString where, QVariantList values)
{
    QPointer<DatabaseService> self(this);
    SqliteRows rows = co_await whenReadable([&] {
        return SqliteRows(m_statements,
                          QStringLiteral("SELECT id, title, is_pinned, created_at, updated_at "
                                         "FROM projects%1 ORDER BY updated_at DESC")
                              .arg(where),
                          values);
    });
    if (!self)
        throw DatabaseStateError();
    // A long history is read in slices, each row through the record's own strict reader; one
    // map serves every row (its values are replaced in place).
    QList<ProjectItem> projects;
    QVariantMap row{
        {QStringLiteral("id"), {}},         {QStringLiteral("title"), {}},      {QStringLiteral("is_pinned"), {}},
        {QStringLiteral("created_at"), {}}, {QStringLiteral("updated_at"), {}},
    };
    QVariant &id = row[QStringLiteral("id")];
    QVariant &title = row[QStringLiteral("title")];
    QVariant &pinned = row[QStringLiteral("is_pinned")];
    QVariant &created = row[QStringLiteral("created_at")];
    QVariant &updated = row[QStringLiteral("updated_at")];
    co_await readInSlices(rows, [&](const SqliteRows &read) {
        id = read.value(0);
        title = read.value(1);
        pinned = read.value(2);
        created = read.value(3);
        updated = read.value(4);
        projects.append(ProjectItem::fromMap(row));
    });
    co_return projects;
}

QCoro::Task<void> DatabaseService::insertProject(ProjectItem project)
{
    const QVariantMap row = project.toMap();
    co_await whenFree([&] {
        run(db(),
            QStringLiteral("INSERT OR REPLACE INTO projects (id, title, is_pinned, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {SqlStatements::text(row.value(QStringLiteral("id")).toString()),
             SqlStatements::text(row.value(QStringLiteral("title")).toString()), row.value(QStringLiteral("is_pinned")),
             row.value(QStringLiteral("created_at")), row.value(QStringLiteral("updated_at"))});
    });
}

QCoro::Task<void> DatabaseService::touchProject(QString id)
{
    co_await whenFree([&] {
        run(db(), QStringLiteral("UPDATE projects SET updated_at = ? WHERE id = ?"), {now(), id});
    });
}

QCoro::Task<void> DatabaseService::updateProjectTitle(QString id, QString title)
{
    co_await whenFree([&] {
        run(db(), QStringLiteral("UPDATE projects SET title = ?, updated_at = ? WHERE id = ?"),
            {SqlStatements::text(title), now(), id});
    });
}

QCoro::Task<void> DatabaseService::toggleProjectPinned(QString id, bool pinned)
{
    co_await whenFree([&] {
        run(db(), QStringLiteral("UPDATE projects SET is_pinned = ?, updated_at = ? WHERE id = ?"),
            {pinned ? 1 : 0, now(), id});
    });
}

QCoro::Task<void> DatabaseService::deleteProject(QString id)
{
    QPointer<DatabaseService> self(this);
    // The files the project's generations name, oldest first, read in slices; `named` holds
    // the same paths, to know a row that names another file by the time it goes.
    SqliteRows rows = co_await whenReadable([&] {
        return SqliteRows(m_statements,
                          QStringLiteral("SELECT image_path FROM generations WHERE project_id = ? "
                                         "AND image_path IS NOT NULL ORDER BY timestamp ASC"),
                          {id});
    });
    if (!self)
        throw DatabaseStateError();
    QStringList paths;
    QSet<QString> named;
    co_await readInSlices(rows, [&](const SqliteRows &row) {
        paths.append(row.utf16(0).toString());
        named.insert(paths.constLast());
    });
    // A library another program holds stops the delete here, before any file goes.
    auto writable = [] {};
    co_await whenFree([&] { inTransaction(writable); });
    if (!self)
        throw DatabaseStateError();
    // Every file before any row: the first that cannot be removed ends the delete with its
    // error, every row still there. Removing them grows with the project, so a worker does
    // it, on its own copies of the folder and the paths, while the loop goes on.
    auto remove = [media = m_media, paths = std::move(paths)]() { return LibraryMediaFolder::removeAll(media, paths); };
    if (const std::optional<DatabaseError> failure = co_await WorkerRun::run(std::move(remove)))
        throw *failure;
    // Then the rows, in transactions of `deleteSlice` of loop time, a turn of the loop
    // between them, and the project's row in the one that finds no generation left.
    while (true) {
        if (!self || !m_open)
            throw DatabaseStateError();
        QStringList late;
        auto batches = [&] {
            late.clear();
            QElapsedTimer slice;
            slice.start();
            bool left = deleteGenerationBatch(id, named, late);
            while (left && std::chrono::nanoseconds(slice.nsecsElapsed()) < deleteSlice)
                left = deleteGenerationBatch(id, named, late);
            if (!left)
                run(db(), QStringLiteral("DELETE FROM projects WHERE id = ?"), {id});
            return left;
        };
        const bool more = co_await whenFree([&] { return inTransaction(batches); });
        if (!late.isEmpty()) {
            // A row stored its file while the delete ran: no row names that file any longer,
            // so one that cannot be removed is logged and left.
            auto removeLate = [media = m_media, late = std::move(late)]() {
                return LibraryMediaFolder::removeAll(media, late);
            };
            if (const std::optional<DatabaseError> failure = co_await WorkerRun::run(std::move(removeLate)))
                Diagnostics::log("DatabaseService", failure->message());
        }
        if (!more)
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

bool DatabaseService::deleteGenerationBatch(const QString &projectId, const QSet<QString> &removed, QStringList &late)
{
    constexpr int batch = 100;
    std::optional<qint64> last;
    int read = 0;
    {
        // Through the project's index, which holds its rows in rowid order.
        SqliteRows rows(m_statements,
                        QStringLiteral("SELECT rowid, image_path FROM generations WHERE project_id = ? "
                                       "ORDER BY rowid LIMIT ?"),
                        {projectId, batch});
        while (rows.next()) {
            ++read;
            last = rows.integer(0);
            if (rows.isNull(1))
                continue;
            QString path = rows.utf16(1).toString();
            if (!removed.contains(path))
                late.append(std::move(path));
        }
    }
    if (!last)
        return false;
    run(db(), QStringLiteral("DELETE FROM generations WHERE project_id = ? AND rowid <= ?"), {projectId, *last});
    return read == batch;
}

QCoro::Task<void> DatabaseService::insertGeneration(GenerationItem item)
{
    auto insert = [&] {
        run(db(),
            QStringLiteral("INSERT INTO generations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(GenerationRows::insertColumns()),
            GenerationRows::insertValues(item));
        run(db(), QStringLiteral("UPDATE projects SET updated_at = ? WHERE id = ?"), {now(), item.projectId});
    };
    co_await whenFree([&] { inTransaction(insert); });
}

QCoro::Task<std::optional<QString>> DatabaseService::updateGenerationResult(QString id, GenerationResultUpdate result)
{
    QPointer<DatabaseService> self(this);
    std::optional<QString> path;
    const std::optional<QByteArray> &bytes = result.bytes;
    // A generation whose row is gone (its project was deleted meanwhile) gets no file.
    // An outcome waits for a library another program holds for as long as it takes.
    if (!co_await whenFree([&] { return hasGeneration(id); }, Patience::untilFree, Access::read))
        co_return std::nullopt;
    if (!self)
        co_return std::nullopt;
    if (bytes && !bytes->isEmpty() && m_media.isKnown()) {
        try {
            path = co_await m_media.store(id, *bytes, MediaKinds::sniff(*bytes, result.isVideo, result.isAudio));
        } catch (const DatabaseError &failure) {
            // Leave the generation failed rather than generating forever.
            if (self && self->m_open)
                self->markMediaFailed(id, failure.message());
            throw;
        }
        if (!self)
            co_return path;
    }
    int updated = 0;
    try {
        // The media is in the folder: the row waits for the library, however long it is
        // held, and the file stays meanwhile.
        updated = co_await whenFree(
            [&] {
                return run(db(),
                           QStringLiteral("UPDATE generations SET status = ?, image_path = ?, seed = ?, "
                                          "inference_time_ms = ?, active_loras = ?, error_message = ? WHERE id = ?"),
                           {GenerationStatuses::name(result.status), SqlStatements::optional(path),
                            SqlStatements::optional(result.seed), SqlStatements::optional(result.inferenceTimeMs),
                            GenerationRows::activeLorasText(result.activeLoras), SqlStatements::optional(result.error),
                            id})
                    .numRowsAffected();
            },
            Patience::untilFree);
    } catch (const DatabaseStateError &) {
        // The library closed while it waited: the file stays for the next start.
        throw;
    } catch (const DatabaseError &) {
        // No row names the new file: it goes with the failed update.
        if (path)
            removeUnnamedMedia(*path);
        throw;
    }
    if (!self)
        co_return path;
    if (updated == 0) {
        // The row went while the file was written.
        if (path)
            removeUnnamedMedia(*path);
        co_return std::nullopt;
    }
    emit generationResultStored(id, result.status);
    co_return path;
}

QCoro::Task<std::optional<GenerationItem>> DatabaseService::getGeneration(QString id)
{
    QPointer<DatabaseService> self(this);
    std::optional<GenerationItem> record = co_await whenReadable([&]() -> std::optional<GenerationItem> {
        SqliteRows row(
            m_statements,
            QStringLiteral("SELECT %1, project_id FROM generations WHERE id = ?").arg(GenerationRows::selectColumns()),
            {id});
        if (!row.next())
            return std::nullopt;
        GenerationItem item;
        GenerationRows::Reader(row.value(GenerationRows::selectedColumns).toString(), m_textForm).readInto(item, row);
        return item;
    });
    if (!self)
        throw DatabaseStateError();
    if (!record)
        co_return std::nullopt;
    // Its media file is found off the loop, as for a stretch of the feed.
    const LibraryMediaFolder media = m_media;
    QList<GenerationItem> one{std::move(*record)}; // named: GCC 12 destroys a braced temporary twice
    LibraryMediaFolder::KnownMedia none;
    QList<GenerationItem> found = co_await media.loadAll(std::move(one), std::move(none));
    if (found.isEmpty())
        co_return std::nullopt;
    co_return std::move(found.first());
}

QCoro::Task<bool> DatabaseService::projectHasGenerations(QString projectId)
{
    co_return co_await whenReadable([&] {
        return run(db(), QStringLiteral("SELECT 1 FROM generations WHERE project_id = ? LIMIT 1"), {projectId}).next();
    });
}

bool DatabaseService::hasGeneration(const QString &id)
{
    QSqlQuery query = run(db(), QStringLiteral("SELECT 1 FROM generations WHERE id = ?"), {id});
    return query.next();
}

void DatabaseService::removeUnnamedMedia(const QString &path)
{
    try {
        m_media.remove(path);
    } catch (const DatabaseError &error) {
        Diagnostics::log("DatabaseService", error.message());
    }
}

QCoro::Task<int> DatabaseService::sweepLeftoverMedia()
{
    QPointer<DatabaseService> self(this);
    // Files written from here on stay, whatever the rows read meanwhile say of them.
    const QDateTime before = QDateTime::currentDateTime();
    // Every row, read in slices with the loop's turns between them.
    SqliteRows rows = co_await whenReadable(
        [this] { return SqliteRows(m_statements, QStringLiteral("SELECT id, status, image_path FROM generations")); });
    if (!self)
        throw DatabaseStateError();
    LibraryMediaFolder::Records records;
    const QByteArray failed = GenerationStatuses::name(GenerationStatus::failed).toUtf8();
    const bool utf8 = m_textForm == GenerationRows::TextForm::utf8;
    const auto text = [utf8](const SqliteRows &row, int column) {
        return utf8 || row.type(column) != SQLITE_TEXT ? QString::fromUtf8(row.utf8(column))
                                                       : row.utf16(column).toString();
    };
    co_await readInSlices(rows, [&](const SqliteRows &row) {
        const QString id = text(row, 0);
        records.failedById.insert(id, !row.isNull(1) && row.utf8(1) == QByteArrayView(failed));
        if (!row.isNull(2))
            records.namedPaths.append(text(row, 2));
    });
    // Listing and removing grow with the folder: a worker does them, on its own copies.
    const LibraryMediaFolder media = m_media;
    co_return co_await QtConcurrent::run(&LibraryMediaFolder::removeLeftovers, media, std::move(records), before);
}

QCoro::Task<QList<DatabaseService::UnfinishedGeneration>> DatabaseService::getUnfinishedGenerations()
{
    QPointer<DatabaseService> self(this);
    SqliteRows rows = co_await whenReadable([this] {
        return SqliteRows(m_statements,
                          QStringLiteral("SELECT id, model_name FROM generations WHERE ") + kStillGenerating);
    });
    if (!self)
        throw DatabaseStateError();
    QList<UnfinishedGeneration> unfinished;
    co_await readInSlices(rows, [&](const SqliteRows &row) {
        unfinished.append({row.utf16(0).toString(), row.utf16(1).toString()});
    });
    co_return unfinished;
}

QCoro::Task<bool> DatabaseService::completeFromWrittenMedia(QString id)
{
    if (!LibraryMediaFolder::isDecimalId(id) || !m_media.isKnown())
        co_return false;
    QStringList names;
    for (const MediaKind kind : {MediaKind::image, MediaKind::audio, MediaKind::video}) {
        for (const QString &ending : MediaKinds::extensions(kind))
            names << id + QLatin1Char('.') + ending;
    }
    for (const QString &name : std::as_const(names)) {
        const QString path = QDir(m_media.path()).filePath(name);
        const QFileInfo file(path);
        if (file.isSymLink() || !file.isFile() || file.size() == 0)
            continue;
        const int updated = co_await whenFree([&] {
            return run(db(),
                       QStringLiteral("UPDATE generations SET status = ?, image_path = ?, error_message = NULL "
                                      "WHERE id = ? AND status = ?"),
                       {GenerationStatuses::name(GenerationStatus::completed), path, id,
                        GenerationStatuses::name(GenerationStatus::generating)})
                .numRowsAffected();
        });
        if (updated == 0)
            co_return false;
        emit generationResultStored(id, GenerationStatus::completed);
        co_return true;
    }
    co_return false;
}

void DatabaseService::markMediaFailed(const QString &id, const QString &reason)
{
    try {
        run(m_db,
            QStringLiteral("UPDATE generations SET status = ?, image_path = NULL, error_message = ? "
                           "WHERE id = ?"),
            {GenerationStatuses::name(GenerationStatus::failed), reason, id});
    } catch (const DatabaseError &) {
        // The media error is the one to report.
    }
}

QCoro::Task<QList<GenerationItem>> DatabaseService::getGenerationsForProject(QString projectId)
{
    LibraryMediaFolder::KnownMedia none; // named: GCC 12 destroys a temporary of a co_await twice
    co_return co_await getGenerationsForProject(std::move(projectId), std::move(none));
}

QCoro::Task<QList<GenerationItem>> DatabaseService::getGenerationsForProject(QString projectId,
                                                                             LibraryMediaFolder::KnownMedia known)
{
    const Stretch all; // named: GCC 12 destroys a temporary of a co_await twice
    GenerationPage page = co_await readStretch(std::move(projectId), all, std::move(known));
    co_return std::move(page.items);
}

QCoro::Task<GenerationPage> DatabaseService::getGenerationPage(QString projectId, std::optional<FeedPlace> before,
                                                               int limit, LibraryMediaFolder::KnownMedia known)
{
    Stretch newest;
    newest.before = before;
    newest.limit = std::max(1, limit);
    co_return co_await readStretch(std::move(projectId), newest, std::move(known));
}

QCoro::Task<GenerationPage> DatabaseService::getGenerationsFrom(QString projectId, std::optional<FeedPlace> from,
                                                                LibraryMediaFolder::KnownMedia known)
{
    Stretch onward;
    onward.from = from;
    co_return co_await readStretch(std::move(projectId), onward, std::move(known));
}

QCoro::Task<GenerationPage> DatabaseService::readStretch(QString projectId, Stretch stretch,
                                                         LibraryMediaFolder::KnownMedia known)
{
    QString where = QStringLiteral("project_id = ?");
    QVariantList values{projectId};
    if (stretch.from) {
        where += QStringLiteral(" AND (timestamp, rowid) >= (?, ?)");
        values << stretch.from->timestampMs << stretch.from->row;
    }
    if (stretch.before) {
        where += QStringLiteral(" AND (timestamp, rowid) < (?, ?)");
        values << stretch.before->timestampMs << stretch.before->row;
    }
    // With a limit, the newest rows of the stretch: read from its end through the index,
    // so the read stops after them.
    const bool newestFirst = stretch.limit > 0;
    GenerationPage page;
    std::optional<FeedPlace> firstRead;
    std::optional<FeedPlace> lastRead;
    {
        QPointer<DatabaseService> self(this);
        // Room for every row up front: a list that grows moves all its records to new
        // memory each time, thousands of them in one step, and memory touched for the
        // first time is slow to come by.
        qsizetype rows = stretch.limit;
        if (!newestFirst) {
            rows = co_await whenReadable([&] {
                QSqlQuery count = run(db(), QStringLiteral("SELECT COUNT(*) FROM generations WHERE ") + where, values);
                return qsizetype(count.next() ? count.value(0).toLongLong() : 0);
            });
            if (!self)
                throw DatabaseStateError();
        }
        page.items.reserve(rows);
        QVariantList bound = values;
        if (newestFirst)
            bound << stretch.limit;
        // The time index gives the rows in the feed's order (or its reverse) as they are
        // read: no sort runs whole before the first row.
        // Read through SQLite's own statements (kept prepared): each row becomes its record
        // with no value made for each column on the way.
        SqliteRows read = co_await whenReadable([&] {
            return SqliteRows(m_statements,
                              QStringLiteral("SELECT %1, rowid FROM generations WHERE %2 ORDER BY %3")
                                  .arg(GenerationRows::selectColumns(), where,
                                       newestFirst ? QStringLiteral("timestamp DESC, rowid DESC LIMIT ?")
                                                   : QStringLiteral("timestamp, rowid")),
                              bound);
        });
        if (!self)
            throw DatabaseStateError();
        // In slices of a few milliseconds, giving the loop a turn between them.
        GenerationRows::Reader reader(projectId, m_textForm);
        co_await readInSlices(read, [&](const SqliteRows &row) {
            reader.readInto(page.items.emplace_back(), row);
            lastRead = FeedPlace{page.items.constLast().timestamp.toMSecsSinceEpoch(),
                                 row.integer(GenerationRows::selectedColumns)};
            if (!firstRead)
                firstRead = lastRead;
        });
        if (newestFirst)
            std::reverse(page.items.begin(), page.items.end());
        const std::optional<FeedPlace> oldest = newestFirst ? lastRead : firstRead;
        page.start = oldest ? oldest : (stretch.from ? stretch.from : stretch.before);
        if (page.start && !(newestFirst && page.items.size() < stretch.limit)) {
            const FeedPlace start = *page.start;
            page.olderLeft = co_await whenReadable([&] {
                return run(db(),
                           QStringLiteral(
                               "SELECT 1 FROM generations WHERE project_id = ? AND (timestamp, rowid) < (?, ?) "
                               "LIMIT 1"),
                           {projectId, start.timestampMs, start.row})
                    .next();
            });
            if (!self)
                throw DatabaseStateError();
        }
    }
    // Reading a stretch finds its media files, off the loop (one thumbnail job at a time),
    // without reading them. The copy keeps the read independent of this service, which may
    // go while it runs.
    const LibraryMediaFolder media = m_media;
    page.items = co_await media.loadAll(std::move(page.items), std::move(known));
    co_return page;
}

QCoro::Task<std::optional<QString>> DatabaseService::getSetting(QString key)
{
    co_return co_await whenFree([&]() -> std::optional<QString> {
        ensureSettingsTable();
        QSqlQuery query = run(db(), QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key});
        if (!query.next() || query.isNull(0))
            return std::nullopt;
        return query.value(0).toString();
    });
}

QCoro::Task<void> DatabaseService::setSetting(QString key, QString value)
{
    co_await whenFree([&] {
        ensureSettingsTable();
        run(db(), QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
            {SqlStatements::text(key), SqlStatements::text(value)});
    });
}
