// The file-picker channel client: what the host's answer becomes, and reads of picked
// files that stop at a cap.
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <sys/stat.h>

#include "platform/file_picker.h"
#include "platform/method_channel.h"
#include "services/net/start_detached.h"
#include "support/await_task.h"

// Tests install a fake host on the process-wide picker channel, or read real files from temporary
// folders. Most wait for the task directly; those that read a named pipe poll a shared result with
// a time limit, so a blocked read shows up as a failure instead of a hang.
class TestFilePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the given number of 'x' bytes and returns the full path, or an empty string if the
    // file cannot be opened. Opening for writing truncates, so a name reused by a later row holds
    // just the new bytes. The QFile closes on return, which flushes the data before the caller
    // reads it.
    QString writeFile(const QString &name, qint64 size)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    }

    // A read the test does not wait on: a read that never ends must not hold the test.
    static std::shared_ptr<std::optional<FilePicker::ReadOutcome>> readInTheBackground(const QString &path)
    {
        // The result is shared between the test and the coroutine and stays empty until the read
        // ends. A test that gives up early drops its own reference, and the coroutine still has a
        // valid place to write to.
        auto outcome = std::make_shared<std::optional<FilePicker::ReadOutcome>>();
        // Path and result are passed as parameters because those are copied into the coroutine
        // frame. Captures would live in the temporary lambda, which is gone before a suspended
        // read resumes.
        startDetached(
            [](QString p, std::shared_ptr<std::optional<FilePicker::ReadOutcome>> out) -> QCoro::Task<void> {
                out->emplace(co_await FilePicker::readCapped(p, 1024));
            }(path, outcome),
            "TestFilePicker", "Reading a picked file");
        return outcome;
    }

private slots:
    // Runs after each test and each data row. The handler of the first test refers to a local
    // variable of that test, so it must not stay installed, and the "no picker installed" row
    // relies on an empty channel.
    void cleanup() { MethodChannel::setHandler(PlatformChannels::filePicker, {}); }

    void asksTheHostWithTheFilter()
    {
        QVariantMap seen;
        MethodChannel::setHandler(
            PlatformChannels::filePicker, [&seen](QString method, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
                seen = arguments;
                // The method name joins the arguments in one map, so a single variable records the
                // whole request.
                seen.insert(QStringLiteral("method"), method);
                co_return ChannelReply::success(QVariantList{
                    QVariantMap{{"path", "/picked/a.png"}, {"name", "a.png"}, {"size", 3}},
                    QVariantMap{{"path", "/picked/b.png"}, {"size", 4}}, QVariantMap{{"name", "no-path.png"}}});
            });
        const auto files = AwaitTask::run(FilePicker::pickFiles({"png", "jpg"}, true));
        QCOMPARE(seen.value("method").toString(), PlatformChannels::pickFiles);
        QCOMPARE(seen.value("allowedExtensions").toStringList(), (QStringList{"png", "jpg"}));
        QCOMPARE(seen.value("allowMultiple").toBool(), true);
        // An entry without a path is not a file; a missing name comes from the path.
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].name, QStringLiteral("a.png"));
        QCOMPARE(files[0].size, 3);
        QCOMPARE(files[1].name, QStringLiteral("b.png"));
    }

    void nothingWhenCancelledOrMissing_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("cancelled (null answer)") << true;
        QTest::newRow("no picker installed") << false;
    }
    // A null answer and an absent handler both give an empty list, so a caller handles them alike.
    void nothingWhenCancelledOrMissing()
    {
        QFETCH(bool, installed);
        if (installed) {
            MethodChannel::setHandler(
                PlatformChannels::filePicker,
                [](QString, QVariantMap) -> QCoro::Task<ChannelReply> { co_return ChannelReply::success(QVariant()); });
        }
        QVERIFY(AwaitTask::run(FilePicker::pickFiles({"wav"})).isEmpty());
    }

    // The cap is inclusive: with a cap of 10, a file of 10 bytes is read and one of 11 is refused.
    void readsUpToTheCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty file") << qint64(0) << qint64(10) << true;
        QTest::newRow("below the cap") << qint64(9) << qint64(10) << true;
        QTest::newRow("exactly the cap") << qint64(10) << qint64(10) << true;
        QTest::newRow("one byte over") << qint64(11) << qint64(10) << false;
    }
    void readsUpToTheCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(bool, ok);
        const QString path = writeFile(QStringLiteral("clip.wav"), size);
        const FilePicker::ReadOutcome outcome = AwaitTask::run(FilePicker::readCapped(path, cap));
        QCOMPARE(outcome.ok(), ok);
        if (ok) {
            QCOMPARE(outcome.bytes.size(), size);
            // A file of 0 bytes must give an array that is empty but not null, which keeps "read,
            // and nothing in it" apart from "no data".
            QVERIFY(!outcome.bytes.isNull());
        } else {
            // A refused read hands back no partial content.
            QVERIFY(outcome.bytes.isEmpty());
            QVERIFY2(outcome.error.startsWith(QStringLiteral("clip.wav is larger than")), qPrintable(outcome.error));
        }
    }

    void theCapIsNamedInMegabytes()
    {
        // One byte over the cap: 2097153 against 2097152. The message turns the cap into "2 MB",
        // so a megabyte here is 1024 * 1024 bytes.
        const QString path = writeFile(QStringLiteral("big.png"), 2 * 1024 * 1024 + 1);
        const auto outcome = AwaitTask::run(FilePicker::readCapped(path, 2 * 1024 * 1024));
        QCOMPARE(outcome.error, QStringLiteral("big.png is larger than 2 MB."));
    }

    void aMissingFileIsAnError()
    {
        const auto outcome = AwaitTask::run(FilePicker::readCapped(m_dir.filePath("gone.png"), 10));
        QVERIFY(!outcome.ok());
        // Just the start of the message is fixed; what follows the file name is left open.
        QVERIFY(outcome.error.startsWith(QStringLiteral("Could not read gone.png")));
    }
    // Anything but a regular file is refused at once with a notice, also behind a link: a
    // named pipe no program writes to (opening it would wait for a writer forever) and a
    // folder. A link to a regular file is read.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::newRow("named pipe") << "fifo" << false;
        QTest::newRow("link to a named pipe") << "link to fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link to a regular file") << "link to file" << true;
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        // A fresh folder per row, because mkfifo and mkdir fail when the name already exists.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir("folder.png"));
        QFile regular(dir.filePath("plain.png"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.write("png!");
        // Closing flushes the four bytes to disk before the read starts.
        regular.close();
        QVERIFY(QFile::link(fifo, dir.filePath("to-pipe.png")));
        QVERIFY(QFile::link(regular.fileName(), dir.filePath("to-plain.png")));
        const QHash<QString, QString> paths{{"fifo", fifo},
                                            {"link to fifo", dir.filePath("to-pipe.png")},
                                            {"folder", dir.filePath("folder.png")},
                                            {"link to file", dir.filePath("to-plain.png")}};
        const QString path = paths.value(kind);
        const auto outcome = readInTheBackground(path);
        // Waiting keeps the event loop running, so the coroutine can resume on this thread. After
        // five seconds without a result the row fails.
        QVERIFY(QTest::qWaitFor([&] { return outcome->has_value(); }, 5000));
        // For a link, the notice names the link and not its target: the "link to fifo" row expects
        // "to-pipe.png".
        QCOMPARE((*outcome)->ok(), ok);
        if (ok)
            QCOMPARE((*outcome)->bytes, QByteArray("png!"));
        else
            QCOMPARE((*outcome)->error,
                     QStringLiteral("Could not read %1: it is not a regular file.").arg(QFileInfo(path).fileName()));
    }

    // Picked files are read beside the global pool, which Qt's painting shares: with every
    // worker of that pool held, a pick is still read, and nine picks of a named pipe leave
    // the pool free.
    void readsStayOffTheGlobalPool()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.wav");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QList<std::shared_ptr<std::optional<FilePicker::ReadOutcome>>> picks;
        for (int i = 0; i < 9; ++i)
            picks << readInTheBackground(fifo);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(picks.cbegin(), picks.cend(), [](const auto &pick) { return pick->has_value(); });
            },
            5000));
        QThreadPool *global = QThreadPool::globalInstance();
        QVERIFY(global->waitForDone(5000)); // no read of the pipe is left behind in it
        QSemaphore release;
        QList<QFuture<void>> held;
        // One blocking task per allowed thread fills the pool. The semaphore starts at zero, so
        // each task waits until the guard below releases it.
        for (int i = 0; i < global->maxThreadCount(); ++i)
            held << QtConcurrent::run(global, [&release] { release.acquire(); });
        // A failing QVERIFY returns from the function at once, so the release has to sit in a
        // guard or the workers would stay blocked. It is declared after the semaphore and the
        // futures and therefore runs before they are destroyed. With 8 workers held it releases 8
        // permits and then waits for the 8 tasks.
        const auto releaseAll = qScopeGuard([&] {
            release.release(int(held.size()));
            for (auto &future : held)
                future.waitForFinished();
        });
        const QString path = writeFile(QStringLiteral("clip.wav"), 5);
        const auto outcome = readInTheBackground(path);
        // A read queued on the global pool could not start here, as its workers are freed when the
        // function ends, and the wait would time out.
        QVERIFY(QTest::qWaitFor([&] { return outcome->has_value(); }, 5000));
        QVERIFY((*outcome)->ok());
        QCOMPARE((*outcome)->bytes.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestFilePicker)
#include "tst_file_picker.moc"
