#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "support/await_task.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "support/temp_home.h"

using AwaitTask::run;

Q_DECLARE_METATYPE(std::function<void(DatabaseService &)>)
using Use = std::function<void(DatabaseService &)>;

class TestDatabaseInit : public QObject
{
    Q_OBJECT
private slots:
    void useBeforeInitFails_data()
    {
        QTest::addColumn<Use>("use");
        const auto row = [](const char *name, Use use) { QTest::newRow(name) << use; };
        row("db", [](DatabaseService &l) { l.db(); });
        row("getAllProjects", [](DatabaseService &l) { run(l.getAllProjects()); });
        row("insertProject", [](DatabaseService &l) { run(l.insertProject(ProjectItem{"1", "t", false, {}, {}})); });
        row("touchProject", [](DatabaseService &l) { run(l.touchProject("1")); });
        row("updateProjectTitle", [](DatabaseService &l) { run(l.updateProjectTitle("1", "t")); });
        row("toggleProjectPinned", [](DatabaseService &l) { run(l.toggleProjectPinned("1", true)); });
        row("deleteProject", [](DatabaseService &l) { run(l.deleteProject("1")); });
        row("insertGeneration", [](DatabaseService &l) { run(l.insertGeneration(GenerationItem{})); });
        row("updateGenerationResult", [](DatabaseService &l) {
            run(l.updateGenerationResult("1", GenerationStatus::completed, QByteArray("img"), 1, 1, {}));
        });
        row("getGenerationsForProject", [](DatabaseService &l) { run(l.getGenerationsForProject("1")); });
        row("getSetting", [](DatabaseService &l) { run(l.getSetting("k")); });
        row("setSetting", [](DatabaseService &l) { run(l.setSetting("k", "v")); });
    }
    void useBeforeInitFails()
    {
        QFETCH(Use, use);
        DatabaseService library(QStringLiteral("/nonexistent-folder-never-created"));
        try {
            use(library);
            QFAIL("should fail before init");
        } catch (const DatabaseStateError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("DatabaseService is not initialized"));
        }
        QVERIFY(!library.isOpen());
    }

    void damagedFileFailsWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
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
            QVERIFY2(error.message().contains("velmora.db"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("could not be opened"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("not a database"), qPrintable(error.message()));
        }
        QVERIFY(!library.isOpen());
        QVERIFY_THROWS_EXCEPTION(DatabaseStateError, library.db());
        // The file is left as it was for the user to inspect.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void folderThatCannotBeCreated()
    {
        QTemporaryDir dir;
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
        QVERIFY(QDir().mkpath(dir.filePath("lib/saved_generations")));
        QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(dir.filePath("lib")).isWritable()) {
            QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions are not enforced for this user");
        }
        DatabaseService library(dir.filePath("lib"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run(library.init()));
        QFile::setPermissions(dir.filePath("lib"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!library.isOpen());
    }

    void mediaFolderIsCreatedWithItsParents()
    {
        QTemporaryDir dir;
        DatabaseService library(dir.filePath("a/b/c"));
        run(library.init());
        QVERIFY(QFileInfo(dir.filePath("a/b/c/saved_generations")).isDir());
        QVERIFY(QFileInfo(dir.filePath("a/b/c/velmora.db")).isFile());
    }

    void processWideInstanceFollowsTheHome()
    {
        TempHome home;
        DatabaseService::resetInstanceForTests();
        DatabaseService *library = DatabaseService::instance();
        QCOMPARE(DatabaseService::instance(), library);
        run(library->init());
        QCOMPARE(library->databasePath(), home.filePath(".local/share/halvex/velmora.db"));
        QCOMPARE(library->mediaFolder(), home.filePath(".local/share/halvex/saved_generations"));
        run(library->setSetting("studio_execution_mode", "local"));

        TempHome other;
        DatabaseService::resetInstanceForTests();
        QVERIFY(!DatabaseService::instance()->isOpen());
        run(DatabaseService::instance()->init());
        QCOMPARE(DatabaseService::instance()->databasePath(), other.filePath(".local/share/halvex/velmora.db"));
        QCOMPARE(run(DatabaseService::instance()->getSetting("studio_execution_mode")), std::nullopt);
        DatabaseService::resetInstanceForTests();
    }
};

QTEST_GUILESS_MAIN(TestDatabaseInit)
#include "tst_database_init.moc"
