// The library under hostile conditions, one table: the file missing, emptied, cut short
// or with a damaged page under a closed studio, held locked by the sqlite3 program, held
// by a second studio process; for each, whether the library opens, what the user is told,
// whether its opening waited on the loop and what is left on disk.
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>

#include "fixtures/library_fixture.h"
#include "fixtures/library_holders.h"
#include "fixtures/library_tries.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "support/await_task.h"

using AwaitTask::run;
using namespace std::chrono_literals;

namespace {

const char *studioChildVariable = "HALVEX_CONDITIONS_STUDIO";
constexpr int pictureCount = 20;

QByteArray pngBytes()
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

GenerationItem generation(const QString &id, GenerationStatus status)
{
    GenerationItem item;
    item.id = id;
    item.projectId = QStringLiteral("p");
    item.prompt = QStringLiteral("a picture");
    item.aspectRatio = QStringLiteral("1:1");
    item.modelName = QStringLiteral("SDXL Base 1.0");
    item.status = status;
    item.timestamp = QDateTime::fromMSecsSinceEpoch(id.toLongLong());
    return item;
}

// A second studio: this program again, opening the same library and keeping it open.
class SecondStudio
{
public:
    bool open(const QString &folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(studioChildVariable), folder);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        return QTest::qWaitFor(
                   [this] {
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains("open") || m_process.state() == QProcess::NotRunning;
                   },
                   10000)
               && m_output.contains("open");
    }
    qint64 pid() const { return m_process.processId(); }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    ~SecondStudio()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

int runStudioChild(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    DatabaseService library(qEnvironmentVariable(studioChildVariable));
    try {
        run(library.init());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "second studio: %s\n", error.what());
        return 2;
    }
    std::fputs("open\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

} // namespace

class TestLibraryConditions : public QObject
{
    Q_OBJECT

private:
    // A closed studio's library: twenty pictures, and the leftover picture of a
    // generation interrupted at an earlier start.
    static void leaveLibrary(LibraryFixture &fixture)
    {
        fixture.open();
        DatabaseService &library = *fixture.library;
        run(library.insertProject(
            ProjectItem{"p", "P", false, QDateTime::currentDateTime(), QDateTime::currentDateTime()}));
        for (int i = 1; i <= pictureCount; ++i) {
            const QString id = QString::number(1000 + i);
            run(library.insertGeneration(generation(id, GenerationStatus::generating)));
            run(library.updateGenerationResult(id, {.bytes = pngBytes(), .seed = i}));
        }
        GenerationItem interrupted = generation("2000", GenerationStatus::failed);
        interrupted.errorMessage = QStringLiteral("Interrupted");
        run(library.insertGeneration(interrupted));
        const QString leftover = QDir(library.mediaFolder()).filePath("2000.jpg");
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        file.close();
        fixture.library.reset();
    }

    static QStringList mediaFiles(const LibraryFixture &fixture)
    {
        return QDir(fixture.dir->filePath("saved_generations")).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void startUpConditions_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("projects");
        QTest::addColumn<bool>("leftoverGoes");
        // Tries at opening the file: 0 when refused before, 1 when opened or refused at
        // once, "waits" when tried again while it is held (a try a turn of the loop).
        QTest::addColumn<QString>("tries");
        QTest::newRow("as it was left") << "none" << true << "" << 1 << true << "1";
        QTest::newRow("file missing") << "missing" << true << "" << 0 << false << "1";
        QTest::newRow("file emptied to 0 bytes") << "emptied" << true << "" << 0 << false << "1";
        QTest::newRow("file cut to 3,000 bytes") << "cut 3000" << false << "could not be opened" << 0 << false << "1";
        QTest::newRow("file cut after its first page")
            << "cut 4096" << false << "could not be opened" << 0 << false << "1";
        QTest::newRow("damaged inner page") << "damaged page 2" << false << "damaged" << 0 << false << "1";
        // Readers pass the holder's write lock: opened at the first try, which slept not.
        QTest::newRow("held by the sqlite3 program") << "sqlite3" << true << "" << 1 << true << "1";
        // The second studio's own start swept the leftover: the same library.
        QTest::newRow("held by sqlite3 in exclusive locking mode")
            << "sqlite3 exclusive" << false << "held locked by another program" << 0 << false << "waits";
        QTest::newRow("a second studio has it open")
            << "second studio" << false << "has this library open" << 0 << true << "0";
    }

    // The library opens, or is refused with a message and left as it was; either way
    // no picture the user made goes, and its opening never waits on the loop: a held
    // library is tried again on a timer (the loop turning before each try, and no try
    // sleeping in SQLite's busy handler), anything else is opened or refused at once.
    void startUpConditions()
    {
        QFETCH(QString, condition);
        QFETCH(bool, opens);
        QFETCH(QString, told);
        QFETCH(int, projects);
        QFETCH(bool, leftoverGoes);
        QFETCH(QString, tries);

        LibraryFixture fixture;
        leaveLibrary(fixture);
        const QString path = fixture.dir->filePath("velmora.db");
        const QStringList before = mediaFiles(fixture);
        QCOMPARE(before.size(), pictureCount + 1);

        SqliteHolder holder;
        SecondStudio second;
        if (condition == "missing") {
            QVERIFY(QFile::remove(path));
        } else if (condition.startsWith("emptied") || condition.startsWith("cut")) {
            QVERIFY(QFile::resize(path, condition.startsWith("cut") ? condition.mid(4).toInt() : 0));
        } else if (condition == "damaged page 2") {
            QFile file(path);
            QVERIFY(file.size() > 2 * 4096);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(4096));
            file.write(QByteArray(4096, '\x5a'));
        } else if (condition.startsWith("sqlite3")) {
            if (!holder.hold(path, condition.endsWith("exclusive")))
                QSKIP("the sqlite3 program is not installed");
        } else if (condition == "second studio") {
            QVERIFY(second.open(fixture.dir->path()));
        }
        const QByteArray fileBefore = readAll(path);

        auto library = std::make_unique<DatabaseService>(fixture.dir->path());
        library->setOptions({.busyBound = 500ms, .busyRetry = 20ms});
        LibraryTries opening(*library, LibraryTries::Follow::itsOpenings);
        QString message;
        try {
            run(library->init());
        } catch (const DatabaseError &error) {
            message = error.message();
        }
        opening.stop();
        qInfo("%s: %s; %lld tries", qPrintable(condition), message.isEmpty() ? "opens" : qPrintable(message),
              qlonglong(opening.count()));
        QCOMPARE(library->isOpen(), opens);
        QVERIFY2(message.contains(told), qPrintable(message));
        if (tries == QLatin1String("waits")) {
            QVERIFY2(opening.whatHeldTheLoop().isEmpty(), qPrintable(opening.whatHeldTheLoop()));
        } else {
            QCOMPARE(opening.count(), tries.toInt());
            if (condition.startsWith("sqlite3"))
                QVERIFY2(opening.whatHeldTheLoop(1).isEmpty(), qPrintable(opening.whatHeldTheLoop(1)));
        }
        if (opens)
            QCOMPARE(run(library->getAllProjects()).size(), projects);
        else
            QCOMPARE(readAll(path), fileBefore); // refused as it was
        QStringList expected = before;
        if (leftoverGoes)
            expected.removeOne("2000.jpg");
        QCOMPARE(mediaFiles(fixture), expected);

        // A refused library is opened as soon as what held it is gone: a killed second
        // studio leaves a lock that is taken over.
        if (condition == "second studio") {
            QVERIFY(message.contains(QString::number(second.pid())));
            second.kill();
            run(library->init());
            QVERIFY(library->isOpen());
            QCOMPARE(run(library->getAllProjects()).size(), 1);
        }
        if (condition.startsWith("sqlite3")) {
            holder.release();
            if (!opens) {
                run(library->init());
                QVERIFY(library->isOpen());
            }
        }
    }

    // The data folder is its user's alone: the folders 0700, the library, its journals,
    // its lock and every media file 0600 from their creation; a folder and library of an
    // earlier version (0755, 0644) are narrowed when opened.
    void dataIsPrivate()
    {
        QTemporaryDir parent;
        const QString folder = parent.filePath("halvex");
        {
            DatabaseService library(folder);
            run(library.init());
            run(library.insertProject(
                ProjectItem{"p", "P", false, QDateTime::currentDateTime(), QDateTime::currentDateTime()}));
            run(library.insertGeneration(generation("1", GenerationStatus::generating)));
            const std::optional<QString> picture = run(library.updateGenerationResult("1", {.bytes = pngBytes()}));
            QVERIFY(picture);
            QCOMPARE(modeOf(folder), mode_t(0700));
            QCOMPARE(modeOf(library.mediaFolder()), mode_t(0700));
            for (const char *name : {"velmora.db", "velmora.db-wal", "velmora.db-shm", "studio.lock"})
                QCOMPARE(modeOf(QDir(folder).filePath(name)), mode_t(0600));
            QCOMPARE(modeOf(*picture), mode_t(0600));
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(QDir(folder).filePath("velmora.db")).constData(), 0644) == 0);
        DatabaseService library(folder);
        run(library.init());
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(QDir(folder).filePath("velmora.db")), mode_t(0600));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(studioChildVariable))
        return runStudioChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestLibraryConditions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_library_conditions.moc"
