#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include "support/await_task.h"
#include "services/library/database_service.h"

namespace {
// Reads the whole result into memory, one list of column values for each row. A query that does
// not run ends the program through qFatal, because a helper cannot fail the calling test by a
// return.
QList<QVariantList> rows(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("query failed: %s", qPrintable(sql));
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

// No row gives an invalid variant, and its toInt() is 0. A check that expects 0 therefore needs a
// query that yields a row whatever it finds, such as count(*).
QVariant single(const QSqlDatabase &db, const QString &sql)
{
    const auto result = rows(db, sql);
    return result.isEmpty() ? QVariant() : result.first().value(0);
}

// cid, name, type, notnull, dflt_value, pk
QStringList columns(const QSqlDatabase &db, const QString &table)
{
    QStringList described;
    for (const QVariantList &row : rows(db, QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        // One column becomes one string, for example "is_pinned INTEGER notnull=1 default=0 pk=0";
        // a column without a default shows "-". The column number in row[0] is left out since the
        // list's order already carries it.
        described.append(QStringLiteral("%1 %2 notnull=%3 default=%4 pk=%5")
                             .arg(row[1].toString(), row[2].toString(), row[3].toString(),
                                  row[4].isNull() ? QStringLiteral("-") : row[4].toString(), row[5].toString()));
    }
    return described;
}
} // namespace

class TestDatabaseSchema : public QObject
{
    Q_OBJECT
private slots:
    void newLibraryHasExactlyTheVersionOneSchema()
    {
        QTemporaryDir dir;
        DatabaseService library(dir.path());
        AwaitTask::run(library.init());
        // This handle shares the library's connection. Being declared after the library, it is
        // destroyed first, before the library closes that connection.
        const QSqlDatabase db = library.db();

        QCOMPARE(library.databasePath(), dir.filePath("velmora.db"));
        QVERIFY(QFileInfo(dir.filePath("saved_generations")).isDir());
        QCOMPARE(library.mediaFolder(), dir.filePath("saved_generations"));

        // Tables and the named index; the primary keys' own automatic indexes carry no SQL.
        QStringList objects;
        // Ordering by rowid lists the objects in the order they were created, so the comparison
        // fixes that order as well as the names.
        for (const QVariantList &row : rows(db, "SELECT type, name, tbl_name FROM sqlite_master "
                                                "WHERE sql IS NOT NULL ORDER BY rowid"))
            objects.append(QStringLiteral("%1 %2 on %3").arg(row[0].toString(), row[1].toString(), row[2].toString()));
        QCOMPARE(objects, (QStringList{"table projects on projects", "table generations on generations",
                                       "index idx_generations_project on generations",
                                       "index idx_generations_project_time on generations",
                                       "index idx_generations_generating on generations"}));
        // init() does not create the settings table; settingsTableComesWithFirstUse shows when it
        // comes.
        QCOMPARE(single(db, "SELECT count(*) FROM sqlite_master WHERE name = 'app_settings'").toInt(), 0);

        // Compares the full list, so an added, dropped, reordered or retyped column fails here. A
        // primary key of type TEXT reports notnull=0 because SQLite does not imply NOT NULL for
        // it.
        QCOMPARE(
            columns(db, "projects"),
            (QStringList{"id TEXT notnull=0 default=- pk=1", "title TEXT notnull=1 default=- pk=0",
                         "is_pinned INTEGER notnull=1 default=0 pk=0", "created_at INTEGER notnull=1 default=- pk=0",
                         "updated_at INTEGER notnull=1 default=- pk=0"}));
        QCOMPARE(
            columns(db, "generations"),
            (QStringList{"id TEXT notnull=0 default=- pk=1", "project_id TEXT notnull=1 default=- pk=0",
                         "prompt TEXT notnull=1 default=- pk=0", "negative_prompt TEXT notnull=0 default=- pk=0",
                         "aspect_ratio TEXT notnull=1 default=- pk=0", "model_name TEXT notnull=1 default=- pk=0",
                         "timestamp INTEGER notnull=1 default=- pk=0", "status TEXT notnull=1 default=- pk=0",
                         "image_path TEXT notnull=0 default=- pk=0", "seed INTEGER notnull=0 default=- pk=0",
                         "inference_time_ms INTEGER notnull=0 default=- pk=0",
                         "active_loras TEXT notnull=0 default=- pk=0", "error_message TEXT notnull=0 default=- pk=0"}));

        // id, seq, table, from, to, on_update, on_delete, match
        const auto keys = rows(db, "PRAGMA foreign_key_list(generations)");
        // A single key is expected, from generations.project_id to projects.id; the indexes used
        // are those named in the list above.
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys[0][2].toString(), QStringLiteral("projects"));
        QCOMPARE(keys[0][3].toString(), QStringLiteral("project_id"));
        QCOMPARE(keys[0][4].toString(), QStringLiteral("id"));
        QCOMPARE(keys[0][6].toString(), QStringLiteral("CASCADE"));

        const auto indexColumns = rows(db, "PRAGMA index_info(idx_generations_project)");
        QCOMPARE(indexColumns.size(), 1);
        QCOMPARE(indexColumns[0][2].toString(), QStringLiteral("project_id"));
        // SQLite keeps the statement's text as written, so even a change of spacing in the
        // service's SQL shows up here.
        QCOMPARE(single(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_generations_project'").toString(),
                 QStringLiteral("CREATE INDEX idx_generations_project ON generations(project_id)"));
        // Each project's rows by time, for a feed that reads its newest rows first.
        const auto timeColumns = rows(db, "PRAGMA index_info(idx_generations_project_time)");
        QCOMPARE(timeColumns.size(), 2);
        QCOMPARE(timeColumns[0][2].toString(), QStringLiteral("project_id"));
        QCOMPARE(timeColumns[1][2].toString(), QStringLiteral("timestamp"));

        // The generations still marked generating, alone: start-up looks for them.
        QCOMPARE(single(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_generations_generating'").toString(),
                 QStringLiteral("CREATE INDEX idx_generations_generating ON generations(status) "
                                "WHERE status = 'generating'"));

        // The version that init() compares when a file is opened: TestDatabaseInit expects 2 to be
        // refused as newer, so raising it here means changing those rows too.
        QCOMPARE(single(db, "PRAGMA user_version").toInt(), 1);
        // WAL is stored in the file, unlike the synchronous setting checked in
        // commitsDoNotWaitForTheDisk.
        QCOMPARE(single(db, "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        // The cascade is declared but never acts: deleting a project removes its rows itself.
        QCOMPARE(single(db, "PRAGMA foreign_keys").toInt(), 0);
    }

    void settingsTableComesWithFirstUse()
    {
        QTemporaryDir dir;
        DatabaseService library(dir.path());
        AwaitTask::run(library.init());
        // The first use may be a read: asking for a key that was never written answers nullopt and
        // still leaves the table behind.
        QCOMPARE(AwaitTask::run(library.getSetting("studio_execution_mode")), std::nullopt);
        QCOMPARE(columns(library.db(), "app_settings"),
                 (QStringList{"key TEXT notnull=0 default=- pk=1", "value TEXT notnull=1 default=- pk=0"}));
    }

    void reopeningKeepsTheSchemaAndData()
    {
        QTemporaryDir dir;
        {
            // The first library has to be closed, by leaving this block, for the second one to be
            // a real reopening.
            DatabaseService library(dir.path());
            AwaitTask::run(library.init());
            AwaitTask::run(library.setSetting("k", "v"));
        }
        DatabaseService again(dir.path());
        AwaitTask::run(again.init());
        QCOMPARE(single(again.db(), "PRAGMA user_version").toInt(), 1);
        // projects, generations and app_settings; a second init() neither adds a table nor loses
        // the one that came with the first setting.
        QCOMPARE(single(again.db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 3);
        QCOMPARE(AwaitTask::run(again.getSetting("k")), std::optional<QString>("v"));
    }

    // The statements run on the UI loop: a commit must not wait for the disk (the log is
    // flushed at its checkpoints), for a new library and a reopened one alike.
    void commitsDoNotWaitForTheDisk()
    {
        QTemporaryDir dir;
        {
            DatabaseService library(dir.path());
            AwaitTask::run(library.init());
            QCOMPARE(single(library.db(), "PRAGMA synchronous").toInt(), 1); // NORMAL
        }
        DatabaseService again(dir.path());
        AwaitTask::run(again.init());
        // SQLite does not save synchronous in the file, and a new connection starts from the
        // library's default, so init() must set it on every opening and not just when it creates
        // the file.
        QCOMPARE(single(again.db(), "PRAGMA synchronous").toInt(), 1);
        QCOMPARE(single(again.db(), "PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    }
};

// The event loop comes from a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDatabaseSchema)
#include "tst_database_schema.moc"
