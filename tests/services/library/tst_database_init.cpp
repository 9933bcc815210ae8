/*
 * Opens DatabaseService on folders and files in many starting states and checks what init() makes
 * of them: a new library, an upgraded one, or a DatabaseError that leaves the file as it was.
 * Fixture files are written with plain SQL over a separate connection, closed before the service
 * opens the same path. The coroutines are driven to their end by AwaitTask::run, which lets their
 * exceptions reach the test. Other cases check that calls before init() are refused and that the
 * library, its media and the engine logs lie under the current home.
 */
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "support/await_task.h"
#include "services/library/database_error.h"
#include "services/common/app_support_directory.h"
#include "services/engine/engine_process_manager.h"
#include "services/library/database_service.h"
#include "services/studio_services.h"
#include "support/temp_home.h"

using AwaitTask::run;

// Lets a test-data column hold a callable, so each row of useBeforeInitFails can carry its own
// call on the service.
Q_DECLARE_METATYPE(std::function<void(DatabaseService &)>)
using Use = std::function<void(DatabaseService &)>;

namespace {
// Writes an SQLite file with these statements through a connection of its own.
void writeDatabase(const QString &path, const QStringList &statements)
{
    // Qt keeps connections in one table by name; putting the path in the name keeps this one apart
    // from the service's connection and from those of other fixture files.
    const QString name = QStringLiteral("fixture-") + path;
    {
        // The handle and its queries live in this inner block because removeDatabase() below needs
        // them gone: Qt warns and leaves queries unusable when a connection is removed while still
        // referenced.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// compares two readings first checks that one of them holds something.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The two tables by hand, in the columns the service expects but without the foreign key and
// indexes that a new library gets. That is enough for a file with user_version 1 to be accepted,
// and it lets a test see which indexes opening adds.
const QString kProjects = QStringLiteral(
    "CREATE TABLE projects (id TEXT PRIMARY KEY, title TEXT NOT NULL, is_pinned INTEGER NOT NULL "
    "DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)");
const QString kGenerations = QStringLiteral(
    "CREATE TABLE generations (id TEXT PRIMARY KEY, project_id TEXT NOT NULL, prompt TEXT NOT NULL, "
    "negative_prompt TEXT, aspect_ratio TEXT NOT NULL, model_name TEXT NOT NULL, timestamp INTEGER "
    "NOT NULL, status TEXT NOT NULL, image_path TEXT, seed INTEGER, inference_time_ms INTEGER, "
    "active_loras TEXT, error_message TEXT)");
// One finished row at time 1 under a legacy model name. Opening an accepted library renames it, so
// in a refused file it also shows whether the rename ran too early.
const QString kOldName = QStringLiteral(
    "INSERT INTO generations (id, project_id, prompt, aspect_ratio, model_name, timestamp, status) "
    "VALUES ('1', 'p', 'x', '1:1', 'Stable Diffusion XL', 1, 'completed')");
} // namespace

class TestDatabaseInit : public QObject
{
    Q_OBJECT
private slots:
    void useBeforeInitFails_data()
    {
        QTest::addColumn<Use>("use");
        // Typing the parameter as Use converts each lambda to std::function before it is streamed;
        // the column's type has to match exactly.
        const auto row = [](const char *name, Use use) { QTest::newRow(name) << use; };
        // db() throws directly, while the rows below return a task whose exception comes out of
        // run(). Both ways must end in the same DatabaseStateError.
        row("db", [](DatabaseService &l) { l.db(); });
        row("getAllProjects", [](DatabaseService &l) { run(l.getAllProjects()); });
        row("insertProject", [](DatabaseService &l) { run(l.insertProject(ProjectItem{"1", "t", false, {}, {}})); });
        row("touchProject", [](DatabaseService &l) { run(l.touchProject("1")); });
        row("updateProjectTitle", [](DatabaseService &l) { run(l.updateProjectTitle("1", "t")); });
        row("toggleProjectPinned", [](DatabaseService &l) { run(l.toggleProjectPinned("1", true)); });
        row("deleteProject", [](DatabaseService &l) { run(l.deleteProject("1")); });
        row("insertGeneration", [](DatabaseService &l) { run(l.insertGeneration(GenerationItem{})); });
        row("updateGenerationResult", [](DatabaseService &l) {
            run(l.updateGenerationResult("1", {.bytes = QByteArray("img"), .seed = 1, .inferenceTimeMs = 1}));
        });
        row("getGenerationsForProject", [](DatabaseService &l) { run(l.getGenerationsForProject("1")); });
        row("getSetting", [](DatabaseService &l) { run(l.getSetting("k")); });
        row("setSetting", [](DatabaseService &l) { run(l.setSetting("k", "v")); });
    }
    void useBeforeInitFails()
    {
        QFETCH(Use, use);
        // Without init() the folder is only a stored path, so it need not exist.
        DatabaseService library(QStringLiteral("/nonexistent-folder-never-created"));
        try {
            use(library);
            QFAIL("should fail before init");
        } catch (const DatabaseStateError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("DatabaseService is not initialized"));
        }
        // A refused call must not open the library as a side effect.
        QVERIFY(!library.isOpen());
    }

    void damagedFileFailsWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Neither content begins with the header string of an SQLite file, so SQLite itself
        // answers that the file is not a database.
        QTest::newRow("text") << QByteArray("this is not a database, just some text that fills a page");
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    }
    void damagedFileFailsWithAMessage()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile file(dir.filePath("velmora.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        DatabaseService library(dir.path());
        try {
            run(library.init());
            QFAIL("init should fail");
        } catch (const DatabaseError &error) {
            // The message has three parts to keep: the file's name, what failed, and SQLite's own
            // reason.
            QVERIFY2(error.message().contains("velmora.db"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("could not be opened"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("not a database"), qPrintable(error.message()));
        }
        QVERIFY(!library.isOpen());
        // After a failed init() the service is in the same state as before it: closed, with db()
        // throwing.
        QVERIFY_THROWS_EXCEPTION(DatabaseStateError, library.db());
        // The file is left as it was for the user to inspect.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void folderThatCannotBeCreated()
    {
        QTemporaryDir dir;
        // A plain file stands where a parent folder would have to be, so creating taken/library
        // under it fails whatever the user's rights are.
        QFile blocker(dir.filePath("taken"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseService library(dir.filePath("taken/library"));
        try {
            run(library.init());
            QFAIL("init should fail");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains("could not be created"), qPrintable(error.message()));
        }
        QVERIFY(!library.isOpen());
    }

    void readOnlyFolder()
    {
        QTemporaryDir dir;
        // The media folder is made beforehand, so it is the database file that cannot be created
        // once lib loses its write permission.
        QVERIFY(QDir().mkpath(dir.filePath("lib/saved_generations")));
        QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::ExeOwner);
        // A user such as root can write despite the permission bits, and init() would then
        // succeed. Permissions are put back before QSKIP, because QSKIP returns from the function
        // at once.
        if (QFileInfo(dir.filePath("lib")).isWritable()) {
            QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions are not enforced for this user");
        }
        DatabaseService library(dir.filePath("lib"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run(library.init()));
        // Write permission has to return before the QTemporaryDir goes out of scope, or it could
        // not delete what lies in the folder.
        QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!library.isOpen());
    }

    void mediaFolderIsCreatedWithItsParents()
    {
        QTemporaryDir dir;
        DatabaseService library(dir.filePath("a/b/c"));
        // Neither a, b nor c exists yet; init() makes the whole chain, then the media folder and
        // the database file in it.
        run(library.init());
        QVERIFY(QFileInfo(dir.filePath("a/b/c/saved_generations")).isDir());
        QVERIFY(QFileInfo(dir.filePath("a/b/c/velmora.db")).isFile());
    }

    // The studio's library (the one the services builder makes) lives in the home it
    // starts under.
    void studioLibraryFollowsTheHome()
    {
        // The home has to be in place before the services are built, since the library's path
        // comes from the home at that time.
        TempHome home;
        {
            // This block ends the first studio before the second home and studio are set up, so
            // the two sets of services do not overlap.
            ScopedStudioServices studio({});
            DatabaseService *library = StudioServices::current().databaseService();
            run(library->init());
            QCOMPARE(library->databasePath(), home.filePath(".local/share/halvex/velmora.db"));
            QCOMPARE(library->mediaFolder(), home.filePath(".local/share/halvex/saved_generations"));
            // A mark in the first home's library. Its absence at the end shows that the second
            // studio opened a file of its own and not this one.
            run(library->setSetting("studio_execution_mode", "local"));
        }

        TempHome other;
        ScopedStudioServices studio({});
        DatabaseService *library = StudioServices::current().databaseService();
        // Building the services does not open the library; that waits for init().
        QVERIFY(!library->isOpen());
        run(library->init());
        QCOMPARE(library->databasePath(), other.filePath(".local/share/halvex/velmora.db"));
        QCOMPARE(run(library->getSetting("studio_execution_mode")), std::nullopt);
    }

    void libraryOfAnotherKindIsRefusedUntouched_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("cause");
        // Both tables are right here, so the version alone must cause the refusal. The expected
        // text stops just after the number and is matched with contains(), which leaves the rest
        // of the sentence free.
        QTest::newRow("newer version") << QStringList{kProjects, kGenerations, kOldName, "PRAGMA user_version = 2"}
                                       << "written by a newer version of the studio (format 2";
        // The tables are wrong as well, yet the version is what gets reported: it is judged before
        // the tables.
        QTest::newRow("much newer version") << QStringList{"CREATE TABLE items (x)", "PRAGMA user_version = 40"}
                                            << "written by a newer version of the studio (format 40";
        // Both tables are absent and the message names projects, so projects is looked at before
        // generations. The row below has projects and gets to generations.
        QTest::newRow("tables missing") << QStringList{"CREATE TABLE notes (x)", "PRAGMA user_version = 1"}
                                        << "is not a studio library (no such table: projects)";
        QTest::newRow("generations missing") << QStringList{kProjects, "PRAGMA user_version = 1"}
                                             << "is not a studio library (no such table: generations)";
        // id and project_id exist, so prompt is the first column found to be absent.
        QTest::newRow("a column missing")
            << QStringList{kProjects, "CREATE TABLE generations (id TEXT, project_id TEXT)", "PRAGMA user_version = 1"}
            << "is not a studio library (no such column: prompt)";
        // With user_version still 0 the file looks new by its version, but it holds a table. Only
        // a file without tables may be filled with the schema, as emptyFileBecomesANewLibrary
        // shows.
        QTest::newRow("other tables, no version")
            << QStringList{"CREATE TABLE notes (x)"} << "is not a studio library (it holds other tables)";
    }
    void libraryOfAnotherKindIsRefusedUntouched()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.db");
        writeDatabase(path, statements);
        const QByteArray before = fileBytes(path);
        // Guards the comparison at the end: two failed readings would both be empty and so compare
        // equal.
        QVERIFY(!before.isEmpty());
        {
            // The library is destroyed before the file is compared, so anything written while
            // closing would be noticed too.
            DatabaseService library(dir.path());
            try {
                run(library.init());
                QFAIL("init should fail");
            } catch (const DatabaseError &error) {
                QVERIFY2(error.message().contains("velmora.db"), qPrintable(error.message()));
                QVERIFY2(error.message().contains("could not be opened"), qPrintable(error.message()));
                QVERIFY2(error.message().contains(cause), qPrintable(error.message()));
            }
            QVERIFY(!library.isOpen());
        }
        // Nothing was written: not the journal mode, not the legacy renames, no schema.
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!QFile::exists(path + "-wal"));
    }

    // SQLite takes a file of zero bytes as a valid database with user_version 0 and no tables,
    // which init() treats like a file that does not exist yet.
    void emptyFileBecomesANewLibrary()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("velmora.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DatabaseService library(dir.path());
        run(library.init());
        QVERIFY(library.isOpen());
        QCOMPARE(run(library.getAllProjects()).size(), 0);
    }

    void currentLibraryOpensAndIsRenamed()
    {
        QTemporaryDir dir;
        writeDatabase(dir.filePath("velmora.db"), {kProjects, kGenerations, kOldName, "PRAGMA user_version = 1"});
        DatabaseService library(dir.path());
        run(library.init());
        // The name is checked through the service's read here; modelNameRule in
        // TestDatabaseService also looks at the stored column.
        QCOMPARE(run(library.getGenerationsForProject("p")).first().modelName, QStringLiteral("SDXL Base 1.0"));
    }

    // A library made before the time index and the index of unfinished generations gets
    // both when it is opened; its rows read as before, by time (then in the order they
    // were written), and the unfinished ones are found through their index, in a file of
    // any text encoding.
    void earlierLibraryGetsItsIndexes_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("UTF-16le") << "UTF-16le";
    }

    void earlierLibraryGetsItsIndexes()
    {
        QFETCH(QString, encoding);
        QTemporaryDir dir;
        // Written after the row of kOldName but one millisecond earlier, at 0 against 1, so it
        // must come first when read and write order alone would give the wrong answer.
        const QString later = QStringLiteral(
            "INSERT INTO generations (id, project_id, prompt, aspect_ratio, model_name, timestamp, status) "
            "VALUES ('2', 'p', 'y', '1:1', 'Flux', 0, 'completed')");
        // %1 appears twice and is filled in both places: arg("3", "Flux") gives id '3' and time 3.
        const QString unfinished = QStringLiteral(
            "INSERT INTO generations (id, project_id, prompt, aspect_ratio, model_name, timestamp, status) "
            "VALUES ('%1', 'p', 'z', '1:1', '%2', %1, 'generating')");
        writeDatabase(dir.filePath("velmora.db"), {QStringLiteral("PRAGMA encoding = '%1'").arg(encoding), kProjects,
                                                   kGenerations, kOldName, later, unfinished.arg("3", "Flux"),
                                                   unfinished.arg("4", "Wan 2.1 T2V 1.3B"), "PRAGMA user_version = 1"});
        DatabaseService library(dir.path());
        run(library.init());
        QSqlQuery index(library.db());
        // The automatic indexes behind the primary keys have no SQL text, so this condition leaves
        // just the named ones.
        QVERIFY(index.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
        QStringList indexes;
        while (index.next())
            indexes << index.value(0).toString();
        // A new library also has idx_generations_project. An earlier file is not given that one on
        // opening, so exactly two names are expected.
        QCOMPARE(indexes, (QStringList{"idx_generations_generating", "idx_generations_project_time"}));
        // The start-up's look for unfinished generations searches that index, whatever the
        // library's size, instead of reading every row.
        QVERIFY(index.exec("EXPLAIN QUERY PLAN SELECT id, model_name FROM generations WHERE status = 'generating'"));
        QVERIFY(index.next());
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail. A full read of the table would
        // say SCAN there without this index.
        QVERIFY2(index.value(3).toString().contains("USING INDEX idx_generations_generating"),
                 qPrintable(index.value(3).toString()));
        // Ends the statement that is still open on the shared connection before the library runs
        // its own queries there.
        index.finish();
        QStringList ids;
        for (const GenerationItem &item : run(library.getGenerationsForProject("p")))
            ids << item.id;
        // Times are 0 for id 2, 1 for id 1, then 3 and 4, so the first two rows trade places
        // against their write order.
        QCOMPARE(ids, (QStringList{"2", "1", "3", "4"}));
        QStringList found;
        for (const auto &[id, modelName] : run(library.getUnfinishedGenerations()))
            found << id + ' ' + modelName;
        // The order of unfinished generations is not part of what is checked, so the list is
        // sorted before comparing.
        found.sort();
        QCOMPARE(found, (QStringList{"3 Flux", "4 Wan 2.1 T2V 1.3B"}));
    }

    // Texts read back as they were written whatever the file's text encoding (the reads
    // take UTF-8 text as its bytes, other encodings as text).
    void textsReadInEveryEncoding_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("UTF-16le") << "UTF-16le";
        QTest::newRow("UTF-16be") << "UTF-16be";
    }

    void textsReadInEveryEncoding()
    {
        QFETCH(QString, encoding);
        QTemporaryDir dir;
        // The characters take one, two, three and four bytes in UTF-8, and the wave is a surrogate
        // pair in UTF-16, so a reading that mixes up lengths or byte order shows. There is no
        // single quote, so the text can stand directly in the SQL below.
        const QString prompt = QStringLiteral("Café au lait ☕ by the sea 🌊");
        writeDatabase(dir.filePath("velmora.db"),
                      {QStringLiteral("PRAGMA encoding = '%1'").arg(encoding), kProjects, kGenerations,
                       QStringLiteral("INSERT INTO generations (id, project_id, prompt, negative_prompt, aspect_ratio, "
                                      "model_name, timestamp, status, error_message) VALUES ('1', 'p', '%1', 'ñ', "
                                      "'16:9', 'Ωmega', 1, 'failed', 'Zeitüberschreitung')")
                           .arg(prompt),
                       "PRAGMA user_version = 1"});
        DatabaseService library(dir.path());
        run(library.init());
        QSqlQuery stored(library.db());
        // Confirms that the file really has the encoding of this row; otherwise every row could be
        // testing the same one without notice.
        QVERIFY(stored.exec("PRAGMA encoding"));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toString(), encoding);
        stored.finish();
        const QList<GenerationItem> items = run(library.getGenerationsForProject("p"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].id, QStringLiteral("1"));
        QCOMPARE(items[0].prompt, prompt);
        QCOMPARE(items[0].negativePrompt, QStringLiteral("ñ"));
        QCOMPARE(items[0].modelName, QStringLiteral("Ωmega"));
        QCOMPARE(items[0].errorMessage, std::optional<QString>(QStringLiteral("Zeitüberschreitung")));
        // Reading a page is a separate call from reading the whole project, so its text is checked
        // as well.
        QCOMPARE(run(library.getGenerationPage("p", std::nullopt, 10)).items.first().prompt, prompt);
    }

    void engineLogsLieInTheLibrarysFolder()
    {
        TempHome home;
        const QString support = home.filePath(".local/share/halvex");
        QCOMPARE(AppSupportDirectory::path(), support);
        QCOMPARE(AppSupportDirectory::logsPath(), support + "/logs");
        // With no folder given, the service uses the application's support folder, which follows
        // the temporary home.
        DatabaseService library;
        run(library.init());
        QCOMPARE(QFileInfo(library.databasePath()).absolutePath(), support);
        // The manager is only built, not started; the log folder can be read from its default
        // options.
        const EngineProcessManager engine;
        QCOMPARE(engine.options().logDirectory, AppSupportDirectory::logsPath());
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop the coroutines need without
// a display. The .moc include below is needed because a class with Q_OBJECT is declared in this
// source file.
QTEST_GUILESS_MAIN(TestDatabaseInit)
#include "tst_database_init.moc"
