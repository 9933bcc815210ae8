/*
 * Exercises the library's media handling from end to end: bytes are sniffed, stored as files named
 * after a generation's id, read back through the rows, swept at start-up and removed with their
 * project. Most tests insert a generation, hand its outcome to updateGenerationResult() and then
 * compare three views of it: the returned path, the file on disk and the row read anew. The
 * service returns tasks, and run() waits for one while the event loop turns, which lets timers and
 * competing calls act in the middle of an operation. The fixture is opened before and closed after
 * each test, so the helpers that reach the library work only inside a test.
 */
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "support/await_task.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "fixtures/library_fixture.h"
#include "fixtures/library_holders.h"
#include "support/turn_by_turn.h"
#include "services/library/file_error_text.h"
#include "services/library/generation_media.h"
#include "services/library/media_kind.h"

using AwaitTask::run;
using namespace std::chrono_literals;

namespace {
// The id doubles as the timestamp in milliseconds, so ids in rising order also give rising times,
// which the tests that index into the returned list go by. An id that is no number, such as "12a",
// converts to 0 and gets the epoch. The status keeps its default unless the caller changes it.
GenerationItem generation(const QString &id, const QString &projectId)
{
    GenerationItem item;
    item.id = id;
    item.projectId = projectId;
    item.prompt = QStringLiteral("p");
    item.aspectRatio = QStringLiteral("9:16");
    item.modelName = QStringLiteral("M");
    item.timestamp = QDateTime::fromMSecsSinceEpoch(id.toLongLong());
    return item;
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so compare the result
// with content that is not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder comes from a macro set by the build and is joined to the name as a string literal at
// compile time.
QByteArray tinyMp4()
{
    return fileBytes(QStringLiteral(HALVEX_TEST_DATA_DIR "/tiny.mp4"));
}

// Tests that need a real thumbnail ask this first and skip themselves where the tool is not on the
// PATH. Tests of the process handling use a script or a missing program instead and run
// everywhere.
bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Fixed bytes that sniffing names "png". Tests that need a bigger file append filler to them,
// which leaves the start, and so the extension, unchanged.
QByteArray pngBytes()
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
}

// Gives the first column of the first row, or an invalid QVariant when the statement fails or
// finds no row; toInt() turns the latter into 0.
QVariant single(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// A stand-in for ffmpeg: a script that sleeps, then writes nothing.
QString writeScript(const QTemporaryDir &dir, const QByteArray &body)
{
    // The name is fixed, so a second script in the same folder replaces the first.
    const QString path = dir.filePath("fake-ffmpeg");
    QFile file(path);
    // The function returns a value, so the QVERIFY macros, which return nothing on failure, cannot
    // be used here; qFatal ends the whole run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the script");
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing comes before the script is used: it flushes the buffered text, and Linux refuses to
    // execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
// Caps the size of files this process may write (as "ulimit -f" does) while it lives;
// a write beyond the cap fails with EFBIG instead of stopping the process.
class FileSizeCap
{
public:
    // The limit belongs to the process, so it also binds the worker threads that write media. Keep
    // the object's life as short as the write under test.
    explicit FileSizeCap(rlim_t bytes)
    {
        // The signal is ignored before the limit drops. By default SIGXFSZ ends the process, so
        // the other order would leave a moment in which a large write kills the test.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit capped = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again in the destructor.
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    // Undoes the constructor in reverse: the limit goes back up first, and only then does the
    // signal get its former handler, so the cap is not in force while the signal could end the
    // process.
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy would restore the limit and the handler a second time, and possibly while the first
    // object still needs its cap.
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

private:
    // Both limits as they were before the cap, handed back whole by the destructor.
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
};
} // namespace

// QtTest calls the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name without the ending then runs once for each row of it.
class TestLibraryMedia : public QObject
{
    Q_OBJECT
private:
    // Shared by the tests, but opened and closed around each of them, so no test may count on what
    // another one stored.
    LibraryFixture m_fixture;

    // Looks the service up through the fixture at each call, so a test can go on using it after
    // m_fixture.reopen().
    DatabaseService &library() { return *m_fixture.library; }
    // Builds a path without touching the disk. The name may hold a sub-folder, as "sub/11.jpg"
    // does.
    QString media(const QString &name) const { return QDir(m_fixture.library->mediaFolder()).filePath(name); }

private slots:
    // QtTest runs this before each test function, and again before each row of a test with data;
    // cleanup() follows in the same way even when the test failed.
    void init() { m_fixture.open(); }
    void cleanup() { m_fixture.close(); }

    // The rows pin both the length limits and the order of precedence: an ftyp mark beats RIFF and
    // the audio flag, the video flag beats the audio flag, and jpg is what remains when nothing
    // else fits.
    void sniffing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<bool>("isAudio");
        QTest::addColumn<QString>("extension");
        // 4 + 9 = 13 bytes, the shortest RIFF data taken as audio here. Cut to 12 bytes, the same
        // data falls through to "jpg".
        const QByteArray riff13 = QByteArray("RIFF") + QByteArray(9, 'x');
        // Four zero bytes, then "ftyp", then one more byte: 9 in all, while the first 8 alone are
        // not enough to be a video. The zeros are built with a count because a plain C string
        // would end at the first one.
        const QByteArray ftyp9 = QByteArray(4, '\0') + "ftyp" + "i";
        QTest::newRow("RIFF, 13 bytes") << riff13 << false << false << "wav";
        QTest::newRow("RIFF, 12 bytes") << riff13.left(12) << false << false << "jpg";
        QTest::newRow("ftyp, 9 bytes") << ftyp9 << false << false << "mp4";
        QTest::newRow("ftyp, 8 bytes") << ftyp9.left(8) << false << false << "jpg";
        // RIFF stands at offset 0 and ftyp at offset 4, so both signatures match these 16 bytes
        // and the row shows which one decides.
        QTest::newRow("ftyp wins over RIFF") << QByteArray("RIFFftypxxxxxxxx") << false << false << "mp4";
        // "abc" matches no signature, which leaves the flags alone to decide in this row and the
        // next two.
        QTest::newRow("video flag") << QByteArray("abc") << true << false << "mp4";
        QTest::newRow("audio flag") << QByteArray("abc") << false << true << "wav";
        QTest::newRow("both flags") << QByteArray("abc") << true << true << "mp4";
        QTest::newRow("audio flag, video bytes") << ftyp9 << false << true << "mp4";
        // A picture is named by its own format, its bytes kept as they are.
        QTest::newRow("png") << pngBytes() << false << false << "png";
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0 picture") << false << false << "jpg";
        QTest::newRow("gif") << QByteArray("GIF89a picture") << false << false << "gif";
        QTest::newRow("no known signature") << QByteArray("abc") << false << false << "jpg";
    }
    void sniffing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isVideo);
        QFETCH(bool, isAudio);
        QFETCH(QString, extension);
        // The bytes are passed twice because the kind is not enough for a name: pictures share one
        // path through sniff(), and their extension still depends on their own format.
        QCOMPARE(MediaKinds::extension(MediaKinds::sniff(bytes, isVideo, isAudio), bytes), extension);
    }

    void storedMediaReadsBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isAudio");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("readAsAudio");
        QTest::newRow("png stays as it is") << pngBytes() << false << "1700000000000.png" << false;
        // The length is given because the literal holds zero bytes. 16 bytes is past the limit of
        // 12 shown in sniffing_data(), so the content makes this audio although the flag says it
        // is not.
        QTest::newRow("wav by signature")
            << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << false << "1700000000000.wav" << true;
        // No signature is recognised here, so the flag alone leads to the wav name, and the bytes
        // are stored without conversion.
        QTest::newRow("audio by flag") << QByteArray("ID3 mp3 bytes") << true << "1700000000000.wav" << true;
    }
    // Follows one outcome through the whole round trip: the row must exist before its result is
    // stored, the file must hold the same bytes, and a new read of the project must give back the
    // same path, kind and figures.
    void storedMediaReadsBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isAudio);
        QFETCH(QString, file);
        QFETCH(bool, readAsAudio);
        run(library().insertGeneration(generation("1700000000000", "p")));
        const auto path = run(
            library().updateGenerationResult("1700000000000", {.bytes = bytes,
                                                               .seed = 77,
                                                               .inferenceTimeMs = 1500,
                                                               .activeLoras = {{"a", LoraInfo{"x", 1}}},
                                                               .isAudio = isAudio}));
        // The file name is the id plus the sniffed extension, inside the media folder.
        QCOMPARE(path, std::optional<QString>(media(file)));
        QCOMPARE(fileBytes(*path), bytes);

        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.status, GenerationStatus::completed);
        QCOMPARE(item.imagePath, path);
        // imageNow() fetches the bytes through the item's file reference at the time of the call,
        // so the file must still be there.
        QCOMPARE(GenerationMedia::imageNow(item), std::optional<QByteArray>(bytes));
        // The record holds no media, only where it is.
        QVERIFY(!item.imageBytes);
        QVERIFY(item.imageFile);
        QCOMPARE(item.imageFile->path, *path);
        // The size is known from listing the project, before any of the media has been read.
        QCOMPARE(item.imageFile->size, qint64(bytes.size()));
        QCOMPARE(item.isAudio, readAsAudio);
        // For audio the same file is offered under both imagePath and audioPath; for a picture
        // audioPath stays unset.
        QCOMPARE(item.audioPath, readAsAudio ? path : std::nullopt);
        QVERIFY(!item.isVideo && !item.videoPath);
        QCOMPARE(item.seed, std::optional<qint64>(77));
        QCOMPARE(item.inferenceTimeMs, std::optional<qint64>(1500));
        QCOMPARE(item.activeLoras.size(), 1);
    }

    void videoGetsAThumbnail()
    {
        if (!haveFfmpeg())
            QSKIP("ffmpeg is not installed");
        run(library().insertGeneration(generation("42", "p")));
        // No video flag is passed, so the content alone must lead to the mp4 name and to the
        // thumbnail.
        const auto path = run(library().updateGenerationResult("42", {.bytes = tinyMp4()}));
        QCOMPARE(path, std::optional<QString>(media("42.mp4")));
        QVERIFY(QFile::exists(media("42_thumb.jpg")));

        GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QVERIFY(item.isVideo);
        QCOMPARE(item.videoPath, path);
        // For a video the image is its thumbnail, not the bytes of the video itself.
        QCOMPARE(GenerationMedia::imageNow(item), std::optional<QByteArray>(fileBytes(media("42_thumb.jpg"))));
        QVERIFY(GenerationMedia::imageNow(item)->startsWith("\xff\xd8")); // a JPEG

        // A lost thumbnail is made again on reading.
        QFile::remove(media("42_thumb.jpg"));
        // The items are values from an earlier read, so the project has to be read again for the
        // library to notice the loss and make the picture anew.
        item = run(library().getGenerationsForProject("p")).first();
        QVERIFY(GenerationMedia::imageNow(item).has_value());
        QVERIFY(QFile::exists(media("42_thumb.jpg")));
    }

    // Media the caller already read is taken as it is, by stored path; every other row
    // still reads its file.
    void knownMediaIsNotReadAgain()
    {
        run(library().insertGeneration(generation("1", "p")));
        run(library().insertGeneration(generation("2", "p")));
        const QByteArray first("\xff\xd8\xff\xe0 first");
        const QByteArray second("\xff\xd8\xff\xe0 second");
        const auto firstPath = run(library().updateGenerationResult("1", {.bytes = first}));
        const auto secondPath = run(library().updateGenerationResult("2", {.bytes = second}));
        QVERIFY(firstPath && secondPath);
        QCOMPARE(fileBytes(*secondPath), second);

        // The map is keyed by stored path. "as shown" differs from what the file holds, so a match
        // proves that the file was not consulted; the entry for 9.jpg has no row and must not add
        // an item, which the count of 2 below confirms.
        const LibraryMediaFolder::KnownMedia known{{*firstPath, QByteArray("as shown")},
                                                   {media("9.jpg"), QByteArray("no such row")}};
        const QList<GenerationItem> items = run(library().getGenerationsForProject("p", known));
        QCOMPARE(items.size(), 2);
        // Known media sits in imageBytes itself, unlike in storedMediaReadsBack(), where that
        // field is empty and the item refers to its file.
        QCOMPARE(items[0].imageBytes, std::optional<QByteArray>("as shown"));
        QCOMPARE(items[0].imagePath, firstPath);
        QCOMPARE(GenerationMedia::imageNow(items[1]), std::optional<QByteArray>(second));
        // Without it, both are read from their files.
        const QList<GenerationItem> fresh = run(library().getGenerationsForProject("p"));
        QCOMPARE(GenerationMedia::imageNow(fresh[0]), std::optional<QByteArray>(first));
        QCOMPARE(GenerationMedia::imageNow(fresh[1]), std::optional<QByteArray>(second));
    }

    void videoWithoutTheToolHasNoThumbnail()
    {
        // Pointing at a program that does not exist gives the same result whether or not ffmpeg is
        // installed, so this test needs no skip.
        library().thumbnailer().setProgram(m_fixture.dir->filePath("no-such-ffmpeg"));
        run(library().insertGeneration(generation("42", "p")));
        const auto path = run(library().updateGenerationResult("42", {.bytes = tinyMp4()}));
        // Storing a video must succeed without a thumbnail: the tool is an extra, and its absence
        // may not cost the user the result.
        QCOMPARE(path, std::optional<QString>(media("42.mp4")));
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QVERIFY(item.isVideo);
        // Reading a project tries to make a missing thumbnail, as videoGetsAThumbnail() shows.
        // Here that attempt fails too and must leave the item without an image instead of ending
        // the read with an error.
        QVERIFY(!GenerationMedia::hasImage(item));
    }

    // A later outcome replaces the earlier one as a whole. If the path, seed or time of the first
    // survived, a failed generation would still show a picture.
    void failureClearsTheMediaPath()
    {
        run(library().insertGeneration(generation("5", "p")));
        const auto first = run(
            library().updateGenerationResult("5", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 2}));
        QVERIFY(first);
        const auto second = run(library().updateGenerationResult(
            "5", {.status = GenerationStatus::failed, .error = QStringLiteral("Engine offline")}));
        QVERIFY(!second);
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QVERIFY(!item.imagePath && !GenerationMedia::hasImage(item) && !item.seed && !item.inferenceTimeMs);
        QCOMPARE(item.errorMessage, std::optional<QString>("Engine offline"));
        // Empty bytes write nothing either.
        QVERIFY(!run(library().updateGenerationResult("5", {.bytes = QByteArray()})));
    }

    // Each id is refused for a different reason, among them ones that would lead out of the media
    // folder if they were joined to it as a file name.
    void idsThatAreNotDecimalWriteNoFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folder") << "../../escaped";
        QTest::newRow("absolute") << "/tmp/escaped";
        QTest::newRow("letters") << "12a";
        QTest::newRow("empty") << "";
        QTest::newRow("sign") << "-5";
    }
    // The id becomes part of a file name, so it must consist of digits. A refused one is reported
    // twice, by the exception and by the row's failed status, and it must leave no trace on disk.
    void idsThatAreNotDecimalWriteNoFile()
    {
        QFETCH(QString, id);
        run(library().insertGeneration(generation(id, "p")));
        // Taken after the insert, so that the comparison below covers just what storing the result
        // does.
        const auto before = QDir(m_fixture.dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run(library().updateGenerationResult(
                                                    id, {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1})));
        QCOMPARE(QDir(m_fixture.dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QDir(library().mediaFolder()).isEmpty());
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.status, GenerationStatus::failed);
    }

    void failedMediaWriteLeavesTheGenerationFailed()
    {
        run(library().insertGeneration(generation("9", "p")));
        // A folder where the file should go: the write fails, even for root.
        QVERIFY(QDir().mkpath(media("9.png")));
        // QFAIL returns from the test, so the checks after the handler run only when the expected
        // error was thrown. An exception of another type is not caught here and reaches QtTest as
        // a failure.
        try {
            run(library().updateGenerationResult("9", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
            QFAIL("the write should fail");
        } catch (const DatabaseError &error) {
            // The caller's error names the file, while the row below carries the cause, so that
            // the failure can still be explained when the project is opened again.
            QVERIFY2(error.message().contains("9.png"), qPrintable(error.message()));
        }
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QVERIFY(item.errorMessage && item.errorMessage->contains("could not be written"));
        QVERIFY(!item.imagePath);
    }

    // Project p mixes the cases a delete meets: a picture, a video with its thumbnail, and
    // generation 3, which never got a result and so has no file. Project q shows that the
    // neighbour is left alone.
    void deleteProjectRemovesFilesAndRows()
    {
        if (!haveFfmpeg())
            QSKIP("ffmpeg is not installed");
        run(library().insertProject(
            ProjectItem{"p", "P", false, QDateTime::currentDateTime(), QDateTime::currentDateTime()}));
        run(library().insertProject(
            ProjectItem{"q", "Q", false, QDateTime::currentDateTime(), QDateTime::currentDateTime()}));
        run(library().insertGeneration(generation("1", "p")));
        run(library().insertGeneration(generation("2", "p")));
        run(library().insertGeneration(generation("3", "p")));
        run(library().insertGeneration(generation("4", "q")));
        run(library().updateGenerationResult("1", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        run(library().updateGenerationResult("2",
                                             {.bytes = tinyMp4(), .seed = 1, .inferenceTimeMs = 1, .isVideo = true}));
        run(library().updateGenerationResult("4", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        // Checked before the delete, because the later check that the thumbnail is gone would also
        // pass if it had never been made.
        QVERIFY(QFile::exists(media("2_thumb.jpg")));

        run(library().deleteProject("p"));
        QVERIFY(!QFile::exists(media("1.png")));
        QVERIFY(!QFile::exists(media("2.mp4")));
        QVERIFY(!QFile::exists(media("2_thumb.jpg")));
        // 4.png lies in the same folder as the removed files, so the delete must go by the
        // project's own rows and not by the folder.
        QVERIFY(QFile::exists(media("4.png")));
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations WHERE project_id = 'p'").toInt(), 0);
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations").toInt(), 1);
        const auto projects = run(library().getAllProjects());
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects[0].id, QStringLiteral("q"));
    }

    // An outcome for a row that went while (or before) its file was written keeps no file.
    void outcomeOfAGoneGenerationKeepsNoFile()
    {
        run(library().insertProject(
            ProjectItem{"p", "P", false, QDateTime::currentDateTime(), QDateTime::currentDateTime()}));
        run(library().insertGeneration(generation("7", "p")));
        // 8 MiB of filler stretch the write, which gives the delete time to overtake it.
        const QByteArray big = pngBytes() + QByteArray(8 * 1024 * 1024, 'x');
        // The write runs on a worker; the project is deleted meanwhile.
        auto update = library().updateGenerationResult("7", {.bytes = big, .seed = 1, .inferenceTimeMs = 1});
        run(library().deleteProject("p"));
        // A row that has gone is no error: the task ends normally with no path, and whatever it
        // had written is taken away again.
        QCOMPARE(run(std::move(update)), std::optional<QString>());
        QVERIFY(!QFile::exists(media("7.png")));
        // Gone before the outcome: nothing is written at all.
        QCOMPARE(run(library().updateGenerationResult("7", {.bytes = pngBytes(), .seed = 1})),
                 std::optional<QString>());
        // An empty folder also rules out copies left under a temporary name, which the check for
        // 7.png would miss.
        QVERIFY(QDir(library().mediaFolder()).isEmpty());
    }

    // At start-up the sweep removes only what it can tie to a store of this library that
    // never finished: a copy begun and never committed, and the file of a generation the
    // library records as failed (interrupted). The answer of a generation still marked
    // generating, files no row names (another library's, a deleted project's, the
    // user's), names that are not the store's (an invalid UTF-8 name among them),
    // sub-folders, files outside the folder and files newer than the sweep all stay.
    void startUpSweepRemovesOnlyProvenLeftovers()
    {
        // Generation 3 goes through the normal store, so its completed row names 3.png, and that
        // file must survive the sweep.
        run(library().insertGeneration(generation("3", "p")));
        run(library().updateGenerationResult("3", {.bytes = pngBytes(), .seed = 1}));
        // The row names only 4.mp4. Its thumbnail 4_thumb.jpg is tied to it by name alone and must
        // be kept with it.
        GenerationItem video = generation("4", "p");
        video.status = GenerationStatus::completed;
        video.imagePath = media("4.mp4");
        run(library().insertGeneration(video));
        // The studio was killed between writing 8's file and updating its row.
        run(library().insertGeneration(generation("8", "p")));
        // 10 was killed while its file was being written.
        run(library().insertGeneration(generation("10", "p")));
        // 15 was interrupted and marked so at the next start.
        GenerationItem interrupted = generation("15", "p");
        interrupted.status = GenerationStatus::failed;
        interrupted.errorMessage = QStringLiteral("Interrupted");
        run(library().insertGeneration(interrupted));
        // The same item is inserted again under a new id, so it keeps the failed status but has no
        // path recorded. The sweep must therefore find 16.png by its id and not by an extension it
        // expects.
        interrupted.id = QStringLiteral("16"); // its picture was a PNG, named so
        run(library().insertGeneration(interrupted));
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        // A QVERIFY inside the lambda returns from the lambda alone: the failure is recorded, but
        // the test goes on to the next line.
        const auto write = [&](const QString &path, const QByteArray &bytes, bool aged = true) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            if (aged)
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        };
        write(media("4.mp4"), "video");
        write(media("4_thumb.jpg"), "thumb");
        // Row 8 still counts as generating, so this file may be the finished answer and has to
        // stay.
        write(media("8.jpg"), pngBytes() + QByteArray(1024 * 1024, 'x'));
        write(media("9.mp4"), "deleted project's video");
        write(media("9_thumb.jpg"), "its thumbnail");
        // The extra ending after the extension marks a copy that was never committed. Row 10
        // exists, so the file can be tied to this library and goes; 14.jpg.Qw34Er has the same
        // form but no row, so it stays.
        write(media("10.wav.Xy12Ab"), "half-written");
        write(media("14.jpg.Qw34Er"), "half-written for a row this library does not have");
        write(media("15.jpg"), "the interrupted generation's picture");
        write(media("15_thumb.jpg"), "and a thumbnail of it");
        write(media("16.png"), "another interrupted generation's picture");
        write(media("3.jpg.bak"), "the user's copy");
        write(media("holiday.jpg"), "the user's own picture");
        QVERIFY(QDir().mkpath(media("sub")));
        write(media("sub/11.jpg"), "not the library's");
        write(m_fixture.dir->filePath("12.jpg"), "outside");
        write(media("13.jpg"), "newer than the sweep", false);
        QVERIFY(QFile::setPermissions(media("13.jpg"), QFile::ReadOwner | QFile::WriteOwner));
        // Qt can set a file's time only while the file is open, so it is opened once more.
        // ReadWrite keeps the content, and the time is moved an hour ahead of the sweep.
        QFile future(media("13.jpg"));
        QVERIFY(future.open(QIODevice::ReadWrite));
        QVERIFY(future.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        future.close();
        // A name that is no UTF-8 ("15" followed by the byte 0xff and ".jpg").
        const QByteArray rawName = QFile::encodeName(library().mediaFolder()) + "/15\xff.jpg";
        // Plain system calls are used because the name has to reach the disk as raw bytes; a path
        // that went through QString could not carry the byte 0xff unchanged. O_EXCL makes the call
        // fail if the name is already taken.
        const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The first entry is the time of access and the second that of modification; both are set
        // to a minute ago.
        struct timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
        QVERIFY(::utimensat(AT_FDCWD, rawName.constData(), times, 0) == 0);

        // Opening the library again is what starts the sweep, so all files and rows have to be in
        // place before this line.
        m_fixture.reopen();
        for (const char *kept : {"3.png", "4.mp4", "4_thumb.jpg", "8.jpg", "9.mp4", "9_thumb.jpg", "14.jpg.Qw34Er",
                                 "3.jpg.bak", "holiday.jpg", "sub/11.jpg", "13.jpg"})
            QVERIFY2(QFile::exists(media(kept)), kept);
        // These belong to rows 10, 15 and 16, which exist and have no finished result: the first
        // is an uncommitted copy, the others are files of failed generations.
        for (const char *gone : {"10.wav.Xy12Ab", "15.jpg", "15_thumb.jpg", "16.png"})
            QVERIFY2(!QFile::exists(media(gone)), gone);
        QVERIFY(QFile::exists(m_fixture.dir->filePath("12.jpg")));
        struct stat status;
        // Generation 15 is a failed one, so a name read carelessly as its picture would have been
        // removed. The check uses the raw bytes again, for the same reason as the creation did.
        QVERIFY(::lstat(rawName.constData(), &status) == 0);
    }

    // A project of many pictures: its files go first, on a worker, then its rows, a
    // transaction of a few milliseconds at a time with the loop turning between them, the
    // project's row last; at no turn is a row gone while a file of the project is still
    // there. Another project keeps its rows and files. A library another program holds
    // stops the delete before any file goes. Cut short (the studio quitting) while the
    // files go, it leaves every row; while the rows go, it leaves the project with the
    // rows it had no time for, their files gone. A row that stores a file while the delete
    // runs takes that file with it.
    void deleteOfALargeProject_data()
    {
        // The text picks a branch at several points of the test below, so a new row needs its own
        // handling there.
        QTest::addColumn<QString>("how");
        QTest::newRow("runs to its end") << "ends";
        QTest::newRow("a file stored meanwhile") << "stored";
        QTest::newRow("closes while the files go") << "closes with files";
        QTest::newRow("closes while the rows go") << "closes with rows";
        QTest::newRow("held by another program") << "held";
    }

    // Fills project p with 450 pictures and q with one, starts the delete without waiting for it,
    // and lets a timer look at rows and files at each turn of the loop. Depending on the row, the
    // delete is then left alone, joined by a late file, cut off by closing the library, or blocked
    // by a lock.
    void deleteOfALargeProject()
    {
        QFETCH(QString, how);
        constexpr int pictures = 450;
        const QDateTime now = QDateTime::currentDateTime();
        run(library().insertProject(ProjectItem{"p", "P", false, now, now}));
        run(library().insertProject(ProjectItem{"q", "Q", false, now, now}));
        // Returns a bool instead of checking inside, so that the QVERIFY at the call ends the test
        // itself.
        const auto writeFile = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(pngBytes()) == pngBytes().size();
        };
        {
            // The rows are written directly and in one transaction, since 451 calls through the
            // service would be slow. The block ends the statement's life before the delete begins,
            // so it cannot get in the way.
            QSqlDatabase db = library().db();
            QVERIFY(db.transaction());
            QSqlQuery insert(db);
            QVERIFY(insert.prepare("INSERT INTO generations (id, project_id, prompt, aspect_ratio, model_name, "
                                   "timestamp, status, image_path) VALUES (?, ?, 'p', '1:1', 'M', ?, 'completed', ?)"));
            // The loop runs once past the last picture: i = 0 to 449 gives ids 1000 to 1449 to p,
            // and i = 450 gives id 1450 to q.
            for (int i = 0; i <= pictures; ++i) {
                const QString id = QString::number(1000 + i);
                const QString path = media(id + ".png");
                QVERIFY(writeFile(path));
                insert.addBindValue(id);
                insert.addBindValue(i == pictures ? "q" : "p");
                insert.addBindValue(1000 + i);
                insert.addBindValue(path);
                QVERIFY(insert.exec());
            }
            QVERIFY(db.commit());
        }
        // With no time allowed for a slice, the rows cannot all go in one transaction, however
        // fast the machine. Without this the timer might see no state between the first and the
        // last.
        library().deleteSlice = std::chrono::nanoseconds(0);
        // Quitting while the files go: the paths are read in one go (however slow the
        // machine), so that the worker has them by the time the studio quits.
        if (how == "closes with files")
            library().readSlice = std::chrono::hours(1);
        const QString other = media(QString::number(1000 + pictures) + ".png");
        // Counts plain files in the media folder, those of both projects together, so q's picture
        // is always one of them.
        const auto filesLeft = [&] { return int(QDir(library().mediaFolder()).entryList(QDir::Files).size()); };
        const auto count = [&](const char *sql) { return single(library().db(), sql).toInt(); };
        const auto rowsOfP = [&] { return count("SELECT count(*) FROM generations WHERE project_id = 'p'"); };
        SqliteHolder holder;
        if (how == "held") {
            if (!holder.hold(library().databasePath()))
                QSKIP("the sqlite3 program is not installed");
            // Short limits let the delete give up on the held database soon.
            library().setOptions({.busyBound = 200ms, .busyRetry = 20ms});
        }
        // Each turn of the loop: how many of the project's rows are left, and whether a row
        // went while a file of the project was still there.
        QSet<int> rowCounts;
        bool rowBeforeFile = false;
        // The number of files that may remain while rows are going: q's picture at first, and one
        // more once the late file is stored.
        int otherFiles = 1;
        QTimer turn;
        // An interval of 0 makes the timer fire on each pass of the loop, so it samples between
        // the delete's transactions.
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, [&] {
            // The timer may fire when the library is closed, and a query would then have no
            // database to run on.
            if (!library().isOpen())
                return;
            const int rows = rowsOfP();
            rowCounts.insert(rows);
            // A breach is remembered, since a later turn could look right again. With 449 rows
            // left and 2 files in the folder, for example, a row went before the last file of p
            // did.
            rowBeforeFile = rowBeforeFile || (rows < pictures && filesLeft() > otherFiles);
        });
        turn.start();
        // The task is kept and not awaited yet, so that the test can act while it runs.
        auto deleting = library().deleteProject("p");
        if (how == "closes with files" || how == "closes with rows") {
            // The studio quits while the worker removes the files, or once some of the rows
            // are gone.
            const bool rows = how == "closes with rows";
            // Waiting for the first missing row proves that the phase of removing files is over.
            // Without the wait, the library closes while the files are still going.
            if (rows)
                QVERIFY(TurnByTurn::until([&] { return rowsOfP() < pictures; }));
            // The timer stops first, so that it does not query the library while it is being
            // closed and reopened.
            turn.stop();
            library().close();
            // Closing ends the unfinished delete with its own error type, which tells a caller
            // that the library went away and not that the data was at fault.
            QVERIFY_THROWS_EXCEPTION(DatabaseStateError, run(std::move(deleting)));
            m_fixture.reopen();
            const int left = rowsOfP();
            if (rows) {
                // Some rows are gone and some are left: 0 would mean that the delete had finished,
                // and 450 that it was undone.
                QVERIFY2(left > 0 && left < pictures, qPrintable(QString::number(left)));
            } else {
                // The worker went through its list: every row stays, its file gone.
                QCOMPARE(left, pictures);
                QCOMPARE(filesLeft(), 1);
            }
            // The project's row goes last, so after a cut p can still be opened and its delete
            // started again.
            QCOMPARE(count("SELECT count(*) FROM projects"), 2);
            // Files of rows still there may be gone; none of a row that is gone is left.
            QSqlQuery named(library().db());
            QVERIFY(named.exec("SELECT image_path FROM generations"));
            // The set holds the paths that the remaining rows name. A file outside it could no
            // longer be reached through any row.
            QSet<QString> stillNamed;
            while (named.next())
                stillNamed.insert(named.value(0).toString());
            for (const QString &file : QDir(library().mediaFolder()).entryList(QDir::Files))
                QVERIFY2(stillNamed.contains(media(file)), qPrintable(file));
            QVERIFY(QFile::exists(other));
            QVERIFY(!rowBeforeFile);
            return;
        }
        if (how == "stored") {
            // A generation of the project stores its file once some of the rows are gone.
            QVERIFY(TurnByTurn::until([&] { return rowsOfP() < pictures; }));
            const QString late = media("5000.png");
            QVERIFY(writeFile(late));
            // The file and its row are added without a turn of the loop in between, and the
            // allowance is raised along with them, so the timer does not take the late file for a
            // breach.
            ++otherFiles;
            QSqlQuery insert(library().db());
            QVERIFY(insert.exec(QStringLiteral("INSERT INTO generations (id, project_id, prompt, aspect_ratio, "
                                               "model_name, timestamp, status, image_path) VALUES ('5000', 'p', "
                                               "'p', '1:1', 'M', 5000, 'completed', '%1')")
                                    .arg(late)));
        }
        try {
            run(std::move(deleting));
            // Reaching this line means that the delete succeeded, which must not happen while
            // another program holds the library.
            QVERIFY(how != "held");
        } catch (const DatabaseError &error) {
            QVERIFY2(how == "held", qPrintable(error.message()));
        }
        turn.stop();
        if (how == "held") {
            // The lock is given up before counting, so that the counts come from a database that
            // is free again.
            holder.release();
            QCOMPARE(count("SELECT count(*) FROM projects"), 2);
            // 450 rows of p and one of q: nothing went, and the files below give the same sum.
            QCOMPARE(count("SELECT count(*) FROM generations"), pictures + 1);
            QCOMPARE(filesLeft(), pictures + 1);
            return;
        }
        // A delete in one piece would show at most two values, 450 and 0. A third proves that the
        // loop turned while rows were still going.
        QVERIFY2(rowCounts.size() > 2, "the rows went in one piece");
        QVERIFY2(!rowBeforeFile, "a row went while a file of the project was still there");
        // Just q's picture remains, so in the "stored" case the late 5000.png has gone as well.
        QCOMPARE(filesLeft(), 1);
        QVERIFY(QFile::exists(other));
        QCOMPARE(count("SELECT count(*) FROM projects"), 1);
        QCOMPARE(count("SELECT count(*) FROM generations"), 1);
        QCOMPARE(count("SELECT count(*) FROM generations WHERE project_id = 'q'"), 1);
    }

    // A file of the project that exists and cannot be removed (here a folder of files where
    // a picture or a video's thumbnail would be) ends the delete with its error before any
    // row goes: the files of older generations are gone, the failing one and the newer
    // ones stay, with every row and the project; another project keeps its own.
    void deleteThatCannotRemoveAFile_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("a picture") << "2.png";
        QTest::newRow("a video's thumbnail") << "2_thumb.jpg";
    }

    // Generations 1 to 3 belong to p and 4 to q, and the obstacle sits at 2. That leaves one file
    // before it and one after it, which shows both how far the delete got and where it stopped.
    void deleteThatCannotRemoveAFile()
    {
        QFETCH(QString, blocked);
        const QDateTime now = QDateTime::currentDateTime();
        run(library().insertProject(ProjectItem{"p", "P", false, now, now}));
        run(library().insertProject(ProjectItem{"q", "Q", false, now, now}));
        // For a blocked thumbnail, generation 2 has to be a video, because the thumbnail is found
        // through the video's name.
        const QString second = blocked == "2.png" ? "2.png" : "2.mp4";
        const QStringList files{"1.png", second, "3.png", "4.png"};
        for (int i = 0; i < files.size(); ++i) {
            GenerationItem item = generation(QString::number(i + 1), i == 3 ? "q" : "p");
            item.imagePath = media(files[i]);
            run(library().insertGeneration(item));
            QFile file(media(files[i]));
            // The blocked name is left free here, since a folder takes it below. In the thumbnail
            // row no listed file matches, so all four are written.
            if (files[i] != blocked) {
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(pngBytes());
            }
        }
        QVERIFY(QDir(library().mediaFolder()).mkdir(blocked));
        // A file inside keeps the folder from being removed even by a call that deletes empty
        // folders.
        QFile inside(media(blocked + "/kept"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();

        try {
            run(library().deleteProject("p"));
            QFAIL("the delete went on past the file");
        } catch (const DatabaseError &error) {
            // The error must name the exact path, with the platform's own separators, so that the
            // user can find what stands in the way.
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(media(blocked))), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(media("1.png")));
        // A video goes before its thumbnail.
        QCOMPARE(QFile::exists(media(second)), second == blocked);
        QVERIFY(QFile::exists(media(blocked + "/kept")));
        QVERIFY(QFile::exists(media("3.png")));
        QVERIFY(QFile::exists(media("4.png")));
        // All 3 rows of p are left, even that of generation 1, whose file is gone, because rows go
        // only after all files have been dealt with.
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations WHERE project_id = 'p'").toInt(), 3);
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations WHERE project_id = 'q'").toInt(), 1);
        QCOMPARE(run(library().getAllProjects()).size(), 2);
    }

    void deleteProjectWithFilesAlreadyGone()
    {
        run(library().insertGeneration(generation("1", "p")));
        run(library().updateGenerationResult("1", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        // A file that is already missing counts as removed: the delete must go on to the rows and
        // not stop with an error.
        QVERIFY(QFile::remove(media("1.png")));
        run(library().deleteProject("p"));
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations").toInt(), 0);
    }

    void deleteProjectLeavesFilesOutsideTheMediaFolder()
    {
        const QString outside = m_fixture.dir->filePath("keep.jpg");
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        QVERIFY(QFile::copy(outside, m_fixture.dir->filePath("keep.mp4")));
        GenerationItem item = generation("1", "p");
        item.imagePath = outside;
        run(library().insertGeneration(item));
        item = generation("2", "p");
        // This path begins with the media folder and still leads out of it through "..". A
        // comparison of the leading text alone would take it for one of the library's files.
        item.imagePath = library().mediaFolder() + "/../keep.mp4";
        run(library().insertGeneration(item));
        run(library().deleteProject("p"));
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(m_fixture.dir->filePath("keep.mp4")));
        // The rows go all the same; just the files they point to are beyond the library's reach.
        QCOMPARE(single(library().db(), "SELECT count(*) FROM generations").toInt(), 0);
    }

    void thumbnailToolThatHangsIsStopped()
    {
        QTemporaryDir scripts;
        VideoThumbnailer thumbnailer;
        // With exec the shell becomes the sleep process, so stopping the tool stops the sleep too.
        // Otherwise a child could go on for 30 seconds.
        thumbnailer.setProgram(writeScript(scripts, "exec sleep 30"));
        thumbnailer.setTimeout(200ms);
        // Running out of time is reported as false, not as an exception, long before the 30
        // seconds are over.
        QCOMPARE(run(thumbnailer.makeThumbnail("in.mp4", scripts.filePath("out.jpg"))), false);
    }

    void thumbnailToolDoesNotBlockTheLoop()
    {
        QTemporaryDir scripts;
        VideoThumbnailer thumbnailer;
        // "$8" is the eighth argument the thumbnailer passes, where it puts the output path. A
        // change in the order of its arguments has to be followed here.
        thumbnailer.setProgram(writeScript(scripts, "sleep 0.3; echo frame > \"$8\""));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QVERIFY(run(thumbnailer.makeThumbnail("in.mp4", scripts.filePath("out.jpg"))));
        // In 0.3 seconds a timer of 10 ms could fire about 30 times. Asking for more than 3 leaves
        // room for a slow machine and still fails if the loop stood still.
        QVERIFY2(ticks > 3, qPrintable(QString::number(ticks)));
        QCOMPARE(fileBytes(scripts.filePath("out.jpg")), QByteArray("frame\n"));
    }

    void thumbnailToolThatCannotStart()
    {
        VideoThumbnailer thumbnailer;
        thumbnailer.setProgram(m_fixture.dir->filePath("missing"));
        QCOMPARE(run(thumbnailer.makeThumbnail("in.mp4", m_fixture.dir->filePath("out.jpg"))), false);
    }

    // The rows give the order of preference: a known system error has its own wording, whatever Qt
    // says; another system error gets the system's text; without one, Qt's text is used unless it
    // is empty or "Unknown error".
    void writeErrorTexts_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("deviceText");
        QTest::addColumn<QString>("text");
        QTest::newRow("disk full") << ENOSPC << "Unknown error"
                                   << "no space left on the disk";
        QTest::newRow("quota used up") << EDQUOT << ""
                                       << "no space left in the disk quota";
        QTest::newRow("no access") << EACCES << "Unknown error"
                                   << "permission denied";
        QTest::newRow("not permitted") << EPERM << ""
                                       << "permission denied";
        QTest::newRow("read-only disk") << EROFS << ""
                                        << "the disk is read-only";
        QTest::newRow("file too large") << EFBIG << "Unknown error"
                                        << "the file is larger than the system allows";
        QTest::newRow("file in place of a folder") << ENOTDIR << "Not a directory"
                                                   << "a file stands where a folder is needed";
        QTest::newRow("folder in place of the file") << EISDIR << ""
                                                     << "a folder stands where the file should go";
        QTest::newRow("folder gone") << ENOENT << ""
                                     << "the folder does not exist";
        QTest::newRow("disk failing") << EIO << ""
                                      << "the disk reported an input/output error";
        QTest::newRow("other system error") << EMLINK << "Unknown error"
                                            << "Too many links";
        QTest::newRow("no system error, Qt's text") << 0 << "Cannot create temporary file"
                                                    << "Cannot create temporary file";
        QTest::newRow("no cause known") << 0 << "Unknown error"
                                        << "the write stopped before the end";
        QTest::newRow("nothing at all") << 0 << ""
                                        << "the write stopped before the end";
    }
    void writeErrorTexts()
    {
        QFETCH(int, systemError);
        QFETCH(QString, deviceText);
        QFETCH(QString, text);
        QCOMPARE(FileErrorText::describe(systemError, deviceText), text);
    }

    void writeCutShortNamesTheCause()
    {
        run(library().insertGeneration(generation("12", "p")));
        const QByteArray bytes = pngBytes() + QByteArray(256 * 1024, 'x');
        // The exception is kept and examined after the cap has been lifted, so that the checks and
        // any output they write to a file are not held to the limit themselves.
        std::exception_ptr failure;
        {
            // 64 KiB against a picture of a little over 256 KiB: the write begins normally and is
            // cut off partway.
            const FileSizeCap cap(64 * 1024);
            try {
                run(library().updateGenerationResult("12", {.bytes = bytes, .seed = 1, .inferenceTimeMs = 1}));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains("12.png"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("the file is larger than the system allows"),
                     qPrintable(error.message()));
            QVERIFY2(!error.message().contains("Unknown error"), qPrintable(error.message()));
        }
        // The part that was written must not be left under the final name, where it could pass for
        // a complete picture.
        QVERIFY(!QFile::exists(media("12.png")));
        const GenerationItem item = run(library().getGenerationsForProject("p")).first();
        QCOMPARE(item.status, GenerationStatus::failed);
        QVERIFY(item.errorMessage && item.errorMessage->contains("larger than the system allows"));
    }

    void unwritableMediaFolderNamesTheCause_data()
    {
        QTest::addColumn<bool>("fileInPlace");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a file in place of the folder") << true << "a file stands where a folder is needed";
        QTest::newRow("read-only folder") << false << "permission denied";
    }
    void unwritableMediaFolderNamesTheCause()
    {
        QFETCH(bool, fileInPlace);
        QFETCH(QString, cause);
        const QString folder = library().mediaFolder();
        if (fileInPlace) {
            // The folder has to go before a file can take its name. Opening the blocker creates
            // it, and it stays on disk after the object is gone.
            QVERIFY(QDir(folder).removeRecursively());
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            // The superuser can write in spite of the permissions. The test then cannot provoke
            // the error, so it gives the folder its rights back before skipping.
            if (QFileInfo(folder).isWritable()) {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("permissions are not enforced for this user");
            }
        }
        run(library().insertGeneration(generation("13", "p")));
        QString message;
        try {
            run(library().updateGenerationResult("13", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        } catch (const DatabaseError &error) {
            message = error.message();
        }
        // Done before the checks, since a failing one returns at once and would leave the folder
        // read-only for the clean-up.
        if (!fileInPlace)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // If nothing was thrown the message is still empty, so this check fails in that case too.
        QVERIFY2(message.contains("13.png"), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
    }

    void readingAProjectLetsTheLoopRun()
    {
        for (const QString id : {"1700000000001", "1700000000002"}) {
            run(library().insertGeneration(generation(id, "p")));
            run(library().updateGenerationResult(id, {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        }
        // The second picture becomes a pipe whose end only the loop writes: its read can
        // end only while the loop runs. A watchdog ends it otherwise, so that a read on
        // the loop fails here instead of hanging.
        const QString pipe = media("1700000000002.png");
        QVERIFY(QFile::remove(pipe));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Opening for both reading and writing does not wait for another reader on Linux. While
        // this end stays open, a reader gets the 12 bytes but not the end of the file, so its read
        // cannot finish.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, "late picture", 12), ssize_t(12));
        // Reading the project only finds the files; the media is read when it is needed.
        const QList<GenerationItem> items = run(library().getGenerationsForProject("p"));
        // The timer, the watchdog and the end of the test may each want to close the pipe.
        // exchange(-1) hands the descriptor to the first of them and -1 to the others, so it is
        // closed once.
        std::atomic<int> open{writer};
        bool closedByLoop = false;
        QTimer::singleShot(20, [&] {
            if (const int fd = open.exchange(-1); fd >= 0) {
                ::close(fd);
                closedByLoop = true;
            }
        });
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!wake.wait_for(lock, 5s, [&] { return done; })) {
                if (const int fd = open.exchange(-1); fd >= 0)
                    ::close(fd);
            }
        });
        const std::optional<QByteArray> late = run(GenerationMedia::image(items[1]));
        {
            // The flag is set under the lock. Otherwise it could change just between the
            // watchdog's test and its wait, and the wake-up would be lost.
            const std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_all();
        // The thread is joined before the checks that follow, because a failing one returns, and
        // destroying a thread that can still be joined ends the program.
        watchdog.join();
        if (const int fd = open.exchange(-1); fd >= 0)
            ::close(fd);
        // Tells the two endings apart: if the watchdog had closed the pipe, the picture would have
        // arrived as well, but only after five seconds with a blocked loop.
        QVERIFY(closedByLoop);
        QCOMPARE(items.size(), 2);
        QCOMPARE(GenerationMedia::imageNow(items[0]), std::optional<QByteArray>(pngBytes()));
        QCOMPARE(late, std::optional<QByteArray>("late picture"));
    }

    void readingAProjectWithAMissingThumbnailMakesIt()
    {
        if (!haveFfmpeg())
            QSKIP("ffmpeg is not installed");
        run(library().insertGeneration(generation("1700000000005", "p")));
        run(library().insertGeneration(generation("1700000000006", "p")));
        run(library().updateGenerationResult("1700000000005",
                                             {.bytes = tinyMp4(), .seed = 1, .inferenceTimeMs = 1, .isVideo = true}));
        run(library().updateGenerationResult("1700000000006", {.bytes = pngBytes(), .seed = 1, .inferenceTimeMs = 1}));
        // Only the thumbnail is removed; the video and its row stay, which is what the library
        // needs to make it again.
        QVERIFY(QFile::remove(media("1700000000005_thumb.jpg")));
        const QList<GenerationItem> items = run(library().getGenerationsForProject("p"));
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0].isVideo);
        QVERIFY(GenerationMedia::imageNow(items[0]) && GenerationMedia::imageNow(items[0])->startsWith("\xff\xd8"));
        // The item must show the very picture that was put back on disk, not one that exists in
        // memory alone.
        QCOMPARE(GenerationMedia::imageNow(items[0]),
                 std::optional<QByteArray>(fileBytes(media("1700000000005_thumb.jpg"))));
        QCOMPARE(GenerationMedia::imageNow(items[1]), std::optional<QByteArray>(pngBytes()));
    }
};

// The main function sets up a core application without a display, which is enough for the event
// loop, timers and child processes used here. The moc file is included because the class with
// Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestLibraryMedia)
#include "tst_library_media.moc"
