#include "services/library/database_service.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "services/common/app_support_directory.h"
#include "services/common/diagnostics.h"
#include "services/library/database_error.h"
#include "services/library/file_error_text.h"
#include "services/library/generation_rows.h"
#include "services/library/legacy_model_names.h"
#include "services/library/media_kind.h"
#include "services/library/sql_statements.h"

using SqlStatements::run;

namespace {

// Puts list[from[k]] at place k for every k, moving records within the list (no second
// list): each cycle of the order is walked once with one record held aside.
template<typename T>
void applyOrder(QList<T> &list, const std::vector<qsizetype> &from)
{
    std::vector<bool> placed(from.size(), false);
    for (size_t start = 0; start < from.size(); ++start) {
        if (placed[start] || from[start] == qsizetype(start)) {
            placed[start] = true;
            continue;
        }
        T held = std::move(list[start]);
        size_t at = start;
        while (true) {
            placed[at] = true;
            const size_t next = size_t(from[at]);
            if (next == start) {
                list[at] = std::move(held);
                break;
            }
            list[at] = std::move(list[next]);
            at = next;
        }
    }
}

const QString kDatabaseFile = QStringLiteral("velmora.db");
const QString kMediaFolder = QStringLiteral("saved_generations");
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
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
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
    errno = 0;
    if (!QDir().mkpath(m_media.path())) {
        const QString reason = FileErrorText::describe(errno);
        throw DatabaseError(
            QStringLiteral("The library folder \"%1\" could not be created: %2.").arg(native(m_media.path()), reason),
            reason);
    }
    open(folder);
    // Media that no row names is left over from an interrupted store or a project
    // deleted while its generation ran: it goes before anything new is written.
    try {
        const int removed = co_await sweepUnnamedMedia();
        if (removed > 0)
            Diagnostics::log("DatabaseService",
                             QStringLiteral("Removed %1 media file(s) that no generation names.").arg(removed));
    } catch (const DatabaseError &error) {
        Diagnostics::log("DatabaseService", QStringLiteral("Sweeping the media folder failed: ") + error.message());
    }
}

void DatabaseService::open(const QString &folder)
{
    m_databasePath = QDir(folder).filePath(kDatabaseFile);
    const QFileInfo file(m_databasePath);
    if (!QFileInfo(folder).isWritable() || (file.exists() && !file.isWritable()))
        throw DatabaseError(QStringLiteral("The library in \"%1\" is read-only; the studio needs "
                                           "to write there.")
                                .arg(native(folder)));

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_databasePath);
    try {
        if (!m_db.open())
            throw DatabaseError(m_db.lastError().text());
        // Only reads until the file is known to be a library of this version: a
        // damaged, foreign or newer file is refused as it is.
        const int userVersion = checkLibrary();
        run(m_db, QStringLiteral("PRAGMA journal_mode = WAL"));
        // The statements run on the UI loop, so a commit does not wait for the disk: the
        // write-ahead log is flushed at its checkpoints instead. The file stays whole
        // after a power cut; only the last commits may be lost then.
        run(m_db, QStringLiteral("PRAGMA synchronous = NORMAL"));
        if (userVersion == 0)
            createSchema();
        renameLegacyModels();
    } catch (const DatabaseError &error) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DatabaseError(QStringLiteral("The library database \"%1\" could not be opened: %2.")
                                .arg(native(m_databasePath), error.reason()));
    }
    m_open = true;
}

int DatabaseService::checkLibrary()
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
    if (userVersion == 0) {
        // A new library is an empty file; anything with tables is someone else's.
        QSqlQuery tables = run(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        const bool empty = tables.next() && tables.value(0).toInt() == 0;
        tables.finish();
        if (!empty)
            throw DatabaseError(QStringLiteral("it is not a studio library (it holds other tables)"));
        return userVersion;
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
    return userVersion;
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
    for (const auto &[stored, replacement] : LegacyModelNames::renames())
        run(m_db, QStringLiteral("UPDATE generations SET model_name = ? WHERE model_name = ?"), {replacement, stored});
}

void DatabaseService::ensureSettingsTable()
{
    run(db(), kCreateSettings);
}

QCoro::Task<QList<ProjectItem>> DatabaseService::getAllProjects()
{
    QSqlQuery query = run(db(), QStringLiteral("SELECT id, title, is_pinned, created_at, updated_at "
                                               "FROM projects ORDER BY updated_at DESC"));
    QList<ProjectItem> projects;
    while (query.next()) {
        const QVariantMap row{
            {QStringLiteral("id"), query.value(0)},         {QStringLiteral("title"), query.value(1)},
            {QStringLiteral("is_pinned"), query.value(2)},  {QStringLiteral("created_at"), query.value(3)},
            {QStringLiteral("updated_at"), query.value(4)},
        };
        projects.append(ProjectItem::fromMap(row));
    }
    co_return projects;
}

QCoro::Task<void> DatabaseService::insertProject(ProjectItem project)
{
    const QVariantMap row = project.toMap();
    run(db(),
        QStringLiteral("INSERT OR REPLACE INTO projects (id, title, is_pinned, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {SqlStatements::text(row.value(QStringLiteral("id")).toString()),
         SqlStatements::text(row.value(QStringLiteral("title")).toString()), row.value(QStringLiteral("is_pinned")),
         row.value(QStringLiteral("created_at")), row.value(QStringLiteral("updated_at"))});
    co_return;
}

QCoro::Task<void> DatabaseService::touchProject(QString id)
{
    run(db(), QStringLiteral("UPDATE projects SET updated_at = ? WHERE id = ?"), {now(), id});
    co_return;
}

QCoro::Task<void> DatabaseService::updateProjectTitle(QString id, QString title)
{
    run(db(), QStringLiteral("UPDATE projects SET title = ?, updated_at = ? WHERE id = ?"),
        {SqlStatements::text(title), now(), id});
    co_return;
}

QCoro::Task<void> DatabaseService::toggleProjectPinned(QString id, bool pinned)
{
    run(db(), QStringLiteral("UPDATE projects SET is_pinned = ?, updated_at = ? WHERE id = ?"),
        {pinned ? 1 : 0, now(), id});
    co_return;
}

QCoro::Task<void> DatabaseService::deleteProject(QString id)
{
    QStringList paths;
    {
        QSqlQuery query = run(db(),
                              QStringLiteral("SELECT image_path FROM generations "
                                             "WHERE project_id = ? ORDER BY timestamp ASC"),
                              {id});
        while (query.next()) {
            if (!query.isNull(0))
                paths.append(query.value(0).toString());
        }
    }
    for (const QString &path : std::as_const(paths))
        m_media.remove(path);
    run(db(), QStringLiteral("DELETE FROM generations WHERE project_id = ?"), {id});
    run(db(), QStringLiteral("DELETE FROM projects WHERE id = ?"), {id});
    co_return;
}

QCoro::Task<void> DatabaseService::insertGeneration(GenerationItem item)
{
    run(db(),
        QStringLiteral("INSERT INTO generations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(GenerationRows::insertColumns()),
        GenerationRows::insertValues(item));
    run(db(), QStringLiteral("UPDATE projects SET updated_at = ? WHERE id = ?"), {now(), item.projectId});
    co_return;
}

QCoro::Task<std::optional<QString>> DatabaseService::updateGenerationResult(QString id, GenerationResultUpdate result)
{
    QPointer<DatabaseService> self(this);
    std::optional<QString> path;
    const std::optional<QByteArray> &bytes = result.bytes;
    // A generation whose row is gone (its project was deleted meanwhile) gets no file.
    if (!hasGeneration(id))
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
    QSqlQuery update;
    try {
        update = run(db(),
                     QStringLiteral("UPDATE generations SET status = ?, image_path = ?, seed = ?, "
                                    "inference_time_ms = ?, active_loras = ?, error_message = ? WHERE id = ?"),
                     {GenerationStatuses::name(result.status), SqlStatements::optional(path),
                      SqlStatements::optional(result.seed), SqlStatements::optional(result.inferenceTimeMs),
                      GenerationRows::activeLorasText(result.activeLoras), SqlStatements::optional(result.error), id});
    } catch (const DatabaseError &) {
        // No row names the new file: it goes with the failed update.
        if (path)
            removeUnnamedMedia(*path);
        throw;
    }
    if (update.numRowsAffected() == 0) {
        // The row went while the file was written.
        if (path)
            removeUnnamedMedia(*path);
        co_return std::nullopt;
    }
    emit generationResultStored(id, result.status);
    co_return path;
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

QCoro::Task<int> DatabaseService::sweepUnnamedMedia()
{
    QSet<QString> named;
    {
        QSqlQuery query = run(db(), QStringLiteral("SELECT image_path FROM generations WHERE image_path IS NOT NULL"));
        while (query.next())
            named.insert(query.value(0).toString());
    }
    // Listing and removing grow with the folder: a worker does them, on its own copies.
    const LibraryMediaFolder media = m_media;
    const QDateTime before = QDateTime::currentDateTime();
    co_return co_await QtConcurrent::run(&LibraryMediaFolder::removeUnnamed, media, std::move(named), before);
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
    QList<GenerationItem> items;
    // Each row's time, for the sort below: worked out while the rows are read, in the slices.
    std::vector<std::pair<qint64, qsizetype>> order;
    {
        QPointer<DatabaseService> self(this);
        // Room for every row up front: a list that grows moves all its records to new
        // memory each time, thousands of them in one step, and memory touched for the
        // first time is slow to come by.
        QSqlQuery count = run(db(), QStringLiteral("SELECT COUNT(*) FROM generations WHERE project_id = ?"),
                              {projectId});
        const qsizetype rows = count.next() ? count.value(0).toLongLong() : 0;
        count.finish();
        items.reserve(rows);
        order.reserve(size_t(rows));
        // Rows as the project's index holds them (in the order they were written), sorted
        // by time below: a sort in the statement would run whole in its first step.
        QSqlQuery query = run(
            db(),
            QStringLiteral("SELECT %1 FROM generations WHERE project_id = ?").arg(GenerationRows::selectColumns()),
            {projectId});
        // In slices of a few milliseconds, giving the loop a turn between them.
        QElapsedTimer slice;
        slice.start();
        while (query.next()) {
            items.append(GenerationRows::fromQuery(query, projectId));
            order.emplace_back(items.constLast().timestamp.toMSecsSinceEpoch(), items.size() - 1);
            if (std::chrono::nanoseconds(slice.nsecsElapsed()) < readSlice)
                continue;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || !m_open)
                throw DatabaseStateError();
            slice.restart();
        }
    }
    // Oldest first; rows of the same time stay in the order they were written. The rows
    // mostly come in that order already; the others are moved within the list.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<qsizetype> from(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        from[k] = order[k].second;
    applyOrder(items, from);
    // Reading a project finds its media files, off the loop (one thumbnail job at a
    // time), without reading them. The copy keeps the read independent of this service, which may go
    // while it runs.
    const LibraryMediaFolder media = m_media;
    co_return co_await media.loadAll(std::move(items), std::move(known));
}

QCoro::Task<std::optional<QString>> DatabaseService::getSetting(QString key)
{
    ensureSettingsTable();
    QSqlQuery query = run(db(), QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key});
    if (!query.next() || query.isNull(0))
        co_return std::nullopt;
    co_return query.value(0).toString();
}

QCoro::Task<void> DatabaseService::setSetting(QString key, QString value)
{
    ensureSettingsTable();
    run(db(), QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
        {SqlStatements::text(key), SqlStatements::text(value)});
    co_return;
}
