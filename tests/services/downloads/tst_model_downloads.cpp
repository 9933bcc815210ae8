/*
 * Runs whole download jobs against a fake vendor server and checks the files on disk, the requests
 * that arrived, the progress records and the error texts. init() builds a new home, server and
 * service for each test. A test offers files through FakeModelFiles, may queue faulty answers that
 * are served before the real content, and runs the job with download() or keeps its task to act
 * halfway. The progress signal fills m_records and the replaced back-off fills m_waits. The last
 * record arrives on a later turn of the event loop, so events are processed before it is read.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_model_files.h"
#include "support/log_capture.h"
#include "services/downloads/model_download_errors.h"
#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "support/task_outcome.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
using Answer = FakeModelFiles::Answer;
using Status = ModelDownloadStatus;

namespace {
// The term i >> 8 shifts the pattern every 256 bytes, so misplaced blocks are noticed, and the
// seed makes files of one test differ from each other.
QByteArray pattern(qsizetype size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives an empty array, so comparing it with non-empty content fails
// as it should.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can place a file in a model folder that does not exist
// yet.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Reduces the records to their sequence of states. A run of downloading records counts once, since
// their number depends on timing: checking, downloading, downloading, verifying becomes checking,
// downloading, verifying. Other states are kept even when repeated, so a doubled one would show.
QList<Status> statusesOf(const QList<ModelDownloadProgress> &records)
{
    QList<Status> statuses;
    for (const auto &record : records) {
        if (statuses.isEmpty() || statuses.last() != record.status || record.status != Status::downloading)
            statuses.append(record.status);
    }
    return statuses;
}
} // namespace

class TestModelDownloads : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_vendor;
    std::unique_ptr<FakeModelFiles> m_files;
    std::unique_ptr<ModelDownloadService> m_service;
    QList<ModelDownloadProgress> m_records;
    // The delays the service asked for, in order; no real time passes for them.
    QList<std::chrono::milliseconds> m_waits;
    // Run inside a back-off wait when set, so a test can act while the job is waiting.
    std::function<void()> m_onWait;

    QString folder(const QString &id) const { return QDir(m_home->modelsDir()).filePath(id); }

    // Free space as `df -k` reports it (whole kibibytes).
    void setFreeSpace(qint64 bytes)
    {
        // A small shell script takes the place of df: it prints the header and one line whose
        // fourth column is the free space. The division rounds down, so amounts are exact in steps
        // of 1024 bytes.
        const QString script = m_home->filePath("df");
        writeFile(script, "#!/bin/sh\necho Filesystem 1K-blocks Used Available Use% Mounted on\n"
                          "echo /dev/test 1 1 "
                              + QByteArray::number(bytes / 1024) + " 1% /\n");
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        tune([&script](ModelDownloadService::Options &options) { options.dfProgram = script; });
    }

    // Changes some of the service's options.
    void tune(const std::function<void(ModelDownloadService::Options &)> &change)
    {
        // setOptions() takes a whole set of options, so the present ones are read first and the
        // rest stays as it was.
        auto options = m_service->options();
        change(options);
        m_service->setOptions(options);
    }

    // Runs a job to its end and returns how it ended instead of throwing, so that tests of success
    // and failure read alike.
    TaskOutcome download(const QString &id)
    {
        const TaskOutcome outcome = outcomeOf(m_service->downloadModel(id));
        QCoreApplication::processEvents(); // the last record arrives on the next turn
        return outcome;
    }

    QList<ModelDownloadProgress> recordsOf(Status status) const
    {
        QList<ModelDownloadProgress> found;
        for (const auto &record : m_records) {
            if (record.status == status)
                found.append(record);
        }
        return found;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_vendor = std::make_unique<FakeHttpServer>();
        QVERIFY(m_vendor->start());
        // Set before the service is made, so that it meets the fake vendor from the start.
        m_home->setEnv("VELMORA_VENDOR_ORIGIN", m_vendor->origin().toString().toUtf8());
        m_home->unsetEnv("TAVERIN_AUTH_TOKEN");
        m_files = std::make_unique<FakeModelFiles>(m_vendor.get());
        m_service = std::make_unique<ModelDownloadService>();
        auto options = m_service->options();
        // Keeps the engine's folders inside the temporary home; a download that places links there
        // touches nothing else on the machine.
        options.workspaceModelsDir = m_home->filePath("workspace/models");
        options.rootModelsDir = m_home->filePath("root/models");
        // Short limits, so that a server that falls silent holds up a test for seconds at most.
        options.headTimeout = 2s;
        options._stallTimeout = 2s;
        m_waits.clear();
        m_onWait = nullptr;
        // Takes the place of the real wait: it notes the delay, runs the hook and finishes at
        // once. To the service the hook runs during the wait, and dozens of retries cost no time.
        options.backOff = [this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            m_waits.append(delay);
            if (m_onWait)
                m_onWait();
            co_return;
        };
        m_service->setOptions(options);
        // Plenty of space unless a test says otherwise. It has to follow setOptions(): the local
        // copy of the options was taken before the df script was set and would put the old program
        // back.
        setFreeSpace(qint64(100) * 1024 * 1024 * 1024);
        m_records.clear();
        connect(m_service.get(), &ModelDownloadService::globalProgress, this,
                [this](const ModelDownloadProgress &record) { m_records.append(record); });
    }

    // The service goes first because its jobs use the server, then the model files, which point to
    // the server, and the home last.
    void cleanup()
    {
        m_service.reset();
        m_files.reset();
        m_vendor.reset();
        m_home.reset();
    }

    // A model of two files (one in a sub-folder) from the first request to "downloaded".
    void fullRun()
    {
        const QByteArray weights = pattern(3 * 1024 * 1024 + 17);
        const QByteArray config = pattern(900, 2);
        // config.json is marked false and is not verified, which gives the state sequence below;
        // the last false leaves "totalBytes" out of the list.
        m_files->addModel("flux-kontext-dev",
                          {{"transformer/weights.safetensors", weights}, {"config.json", config, false}}, false);
        tune([](auto &options) { options.progressInterval = 0ms; }); // every record, for the sequence below
        const TaskOutcome outcome = download("FLUX.1 Kontext [dev]");
        QVERIFY2(!outcome.threw, qPrintable(outcome.what));
        QCOMPARE(readAll(folder("flux-kontext-dev") + "/transformer/weights.safetensors"), weights);
        QCOMPARE(readAll(folder("flux-kontext-dev") + "/config.json"), config);
        QVERIFY(!QFileInfo::exists(folder("flux-kontext-dev") + "/config.json.part"));
        // One verifying state for two files: it belongs to the weights, after which downloading
        // goes on with config.json.
        QCOMPARE(statusesOf(m_records), (QList<Status>{Status::checking, Status::downloading, Status::verifying,
                                                       Status::downloading, Status::downloaded}));
        const auto last = m_records.last();
        QCOMPARE(last.downloaded, weights.size() + config.size());
        QCOMPARE(last.total, last.downloaded); // no "totalBytes": the sum of the sizes
        QCOMPARE(last.fraction, 1.0);
        QCOMPARE(recordsOf(Status::verifying).first().file, std::optional<QString>("transformer/weights.safetensors"));
        QVERIFY(m_service->isModelDownloadedSync("flux-kontext-dev"));
        QVERIFY(AwaitTask::run(m_service->isModelDownloaded("flux-kontext-dev")));
        QVERIFY(AwaitTask::run(m_service->pendingDownloads()).isEmpty());
        QVERIFY(!m_service->isActive("flux-kontext-dev"));
        const RecordedRequest fetch = m_files->fileRequests("flux-kontext-dev", "config.json").first();
        // Sizes, range offsets and checksums refer to the bytes of the file itself, so the server
        // must not compress them on the way.
        QCOMPARE(fetch.header("accept-encoding"), QByteArray("identity"));
        QVERIFY(fetch.header("range").isEmpty());
    }

    void oneJobForTwoCallers()
    {
        m_files->addModel("flux-kontext-dev", {{"a.bin", pattern(2000)}});
        // The display name and the id stand for the same model, so the second call finds the job
        // of the first. isActive() below accepts a third spelling.
        auto first = m_service->downloadModel("FLUX.1 Kontext [dev]");
        auto second = m_service->downloadModel("flux-kontext-dev");
        QVERIFY(m_service->isActive("black-forest-labs/FLUX.1-Kontext-dev"));
        QVERIFY(!outcomeOf(std::move(second)).threw); // returns at once
        QVERIFY(!outcomeOf(std::move(first)).threw);
        // One list request and one file request are the proof that the calls shared a job.
        QCOMPARE(m_files->linkRequests("flux-kontext-dev"), 1);
        QCOMPARE(m_files->fileRequests("flux-kontext-dev", "a.bin").size(), 1);
    }

    void everythingAlreadyOnDisk()
    {
        const QByteArray weights = pattern(5000);
        m_files->addModel("realesrgan-x4plus", {{"RealESRGAN_x4plus.pth", weights}});
        writeFile(folder("realesrgan-x4plus") + "/RealESRGAN_x4plus.pth", weights);
        // The engine's fixed folder exists (the studio never makes it), so the link goes in.
        QVERIFY(QDir().mkpath(m_service->options().workspaceModelsDir));
        QVERIFY(!download("realesrgan-x4plus").threw);
        // A downloading record still appears though nothing is fetched, and no verifying record
        // does.
        QCOMPARE(statusesOf(m_records), (QList<Status>{Status::checking, Status::downloading, Status::downloaded}));
        QCOMPARE(m_files->fileRequests("realesrgan-x4plus", "RealESRGAN_x4plus.pth").size(), 0);
        QVERIFY(QFileInfo(m_service->realEsrganEnginePaths().first()).isSymLink());
        QVERIFY(AwaitTask::run(m_service->pendingDownloads()).isEmpty());
    }

    // A partial file from an earlier run is resumed with a range request and hashed once.
    void resumesAPartialFile()
    {
        const QByteArray weights = pattern(2 * 1024 * 1024);
        m_files->addModel("sdxl-base-1.0", {{"unet.bin", weights}});
        writeFile(folder("sdxl-base-1.0") + "/unet.bin.part", weights.left(700000));
        QVERIFY(!download("sdxl-base-1.0").threw);
        const auto requests = m_files->fileRequests("sdxl-base-1.0", "unet.bin");
        QCOMPARE(requests.size(), 1);
        // The offset is the size of the partial file, so the server sends 2097152 - 700000 =
        // 1397152 bytes.
        QCOMPARE(requests.first().header("range"), QByteArray("bytes=700000-"));
        QCOMPARE(m_files->bytesServed("sdxl-base-1.0", "unet.bin"), qint64(weights.size() - 700000));
        QCOMPARE(readAll(folder("sdxl-base-1.0") + "/unet.bin"), weights);
        // Progress starts with what was already on disk, not at zero.
        QCOMPARE(recordsOf(Status::downloading).first().downloaded, qint64(700000));
    }

    void checksumRetriedOnce_data()
    {
        QTest::addColumn<int>("corruptAnswers");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("second download matches") << 1 << true;
        QTest::newRow("both mismatch") << 2 << false;
    }
    void checksumRetriedOnce()
    {
        QFETCH(int, corruptAnswers);
        QFETCH(bool, succeeds);
        const QByteArray weights = pattern(40000);
        m_files->addModel("z-image-turbo", {{"model.bin", weights}});
        // Each queued answer serves one request. With one queued the second request gets the right
        // bytes, with two both are wrong.
        for (int i = 0; i < corruptAnswers; ++i)
            m_files->queue("z-image-turbo", "model.bin", Answer{Answer::corrupt});
        const TaskOutcome outcome = download("z-image-turbo");
        QCOMPARE(m_files->fileRequests("z-image-turbo", "model.bin").size(), 2);
        // Holds in both rows: a match moves the partial file to its final name, and a second
        // mismatch deletes it, so wrong bytes are not resumed later.
        QVERIFY(!QFileInfo::exists(folder("z-image-turbo") + "/model.bin.part"));
        if (succeeds) {
            QVERIFY(!outcome.threw);
            QCOMPARE(readAll(folder("z-image-turbo") + "/model.bin"), weights);
        } else {
            QVERIFY(outcome.matched);
            QCOMPARE(outcome.what, QStringLiteral("Checksum mismatch for model.bin (downloaded twice)."));
            QCOMPARE(m_records.last().status, Status::failed);
            QCOMPARE(m_records.last().message, std::optional<QString>(outcome.what));
            QVERIFY(!m_service->isModelDownloadedSync("z-image-turbo"));
            // A failed job keeps its mark, so the model is still listed as pending.
            QCOMPARE(AwaitTask::run(m_service->pendingDownloads()), QStringList{"z-image-turbo"});
        }
    }

    // A file of many more batches than its writing and its checksum may lag behind the
    // answer: whole, or cut midway and resumed, it is checked against its listed checksum
    // and kept; with wrong bytes it is still refused.
    void aLongFileIsCheckedWhole_data()
    {
        QTest::addColumn<qint64>("cutAt"); // bytes of the first answer before it is cut; 0: none
        QTest::addColumn<int>("corruptAnswers");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("whole") << qint64(0) << 0 << true;
        // The cut falls at byte 9437961, deliberately not on a round block boundary.
        QTest::newRow("cut and resumed") << qint64(9 * 1024 * 1024 + 777) << 0 << true;
        QTest::newRow("wrong bytes twice") << qint64(0) << 2 << false;
    }
    void aLongFileIsCheckedWhole()
    {
        QFETCH(qint64, cutAt);
        QFETCH(int, corruptAnswers);
        QFETCH(bool, succeeds);
        const QByteArray weights = pattern(20 * 1024 * 1024 + 12345, 3);
        m_files->addModel("z-image-turbo", {{"model.bin", weights}});
        // The last member of the answer is the number of bytes sent before the connection is cut.
        if (cutAt > 0)
            m_files->queue("z-image-turbo", "model.bin", Answer{Answer::cutAfter, 200, {}, cutAt});
        for (int i = 0; i < corruptAnswers; ++i)
            m_files->queue("z-image-turbo", "model.bin", Answer{Answer::corrupt});
        const TaskOutcome outcome = download("z-image-turbo");
        const QString target = folder("z-image-turbo") + "/model.bin";
        QVERIFY(!QFileInfo::exists(target + ".part"));
        const auto requests = m_files->fileRequests("z-image-turbo", "model.bin");
        if (!succeeds) {
            QVERIFY(outcome.matched);
            QCOMPARE(outcome.what, QStringLiteral("Checksum mismatch for model.bin (downloaded twice)."));
            QCOMPARE(requests.size(), 2);
            // Neither the partial nor the final name may exist after two mismatches.
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!m_service->isModelDownloadedSync("z-image-turbo"));
            return;
        }
        QVERIFY2(!outcome.threw, qPrintable(outcome.what));
        QVERIFY(readAll(target) == weights);
        QCOMPARE(m_records.last().status, Status::downloaded);
        QCOMPARE(m_records.last().downloaded, qint64(weights.size()));
        QCOMPARE(requests.size(), cutAt > 0 ? 2 : 1);
        if (cutAt > 0) {
            // Resumed from what had arrived: the client may drop what it had not read yet
            // when the connection closes, so at most the bytes sent before the cut.
            const QByteArray range = requests.last().header("range");
            QVERIFY2(range.startsWith("bytes=") && range.endsWith("-"), range.constData());
            // Takes the number out of the header by dropping "bytes=" (6 characters) and the final
            // "-": "bytes=9437961-" has 14 characters, so 7 are read from position 6.
            const qint64 from = range.mid(6, range.size() - 7).toLongLong();
            QVERIFY2(from > 0 && from <= cutAt, range.constData());
        }
    }

    void refusedLinks_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QString>("error");
        // An empty error text stands for a job that succeeds.
        QTest::newRow("three refusals") << 3 << "";
        QTest::newRow("fourth refusal") << 4 << "Download link for w.bin keeps being refused.";
    }
    void refusedLinks()
    {
        QFETCH(int, refusals);
        QFETCH(QString, error);
        m_files->addModel("fashn-vton-1.5", {{"w.bin", pattern(3000)}});
        // Four forms of a refused link, each answered with a fresh list. The 400 belongs here
        // because of the AccessDenied in its body; a 400 with another body ends the job, as
        // finalFailures() checks.
        const QList<Answer> refusalsKinds{{Answer::withStatus, 403},
                                          {Answer::withStatus, 400, "<Code>AccessDenied</Code>"},
                                          {Answer::withStatus, 410},
                                          {Answer::withStatus, 401}};
        for (int i = 0; i < refusals; ++i)
            m_files->queue("fashn-vton-1.5", "w.bin", refusalsKinds.at(i));
        const TaskOutcome outcome = download("fashn-vton-1.5");
        QCOMPARE(outcome.what, error);
        // The first list, plus a new one for each of the first three refusals. The fourth refusal
        // ends the job without asking again, so 3 and 4 refusals both give 4 requests.
        QCOMPARE(m_files->linkRequests("fashn-vton-1.5"), 1 + std::min(refusals, 3));
    }

    void withdrawnFile()
    {
        m_files->addModel("fashn-vton-1.5", {{"w.bin", pattern(3000)}});
        m_files->queue("fashn-vton-1.5", "w.bin", Answer{Answer::withStatus, 403});
        // Takes the file off the list as soon as its first request arrives. The first list still
        // has it, the 403 makes the service ask again, and the second list does not. The path
        // check lets list requests pass without effect.
        connect(m_vendor.get(), &FakeHttpServer::requestReceived, this, [this](const QString &path) {
            if (path.startsWith("/files/"))
                m_files->setListed("fashn-vton-1.5", "w.bin", false);
        });
        QCOMPARE(download("fashn-vton-1.5").what, QStringLiteral("w.bin is no longer offered for download."));
    }

    // The back-off series, and a received byte starting the count again.
    void backOffSeries()
    {
        // Nine queued answers give nine waits, and the tenth request gets the rest of the file.
        // Seven 503 answers bring no bytes, so their delays rise up to the limit of 30 s and stay
        // there.
        m_files->addModel("breeze-tts-2", {{"w.bin", pattern(10000)}});
        for (int i = 0; i < 7; ++i)
            m_files->queue("breeze-tts-2", "w.bin", Answer{Answer::withStatus, 503});
        m_files->queue("breeze-tts-2", "w.bin", Answer{Answer::cutAfter, 200, {}, 1000});
        m_files->queue("breeze-tts-2", "w.bin", Answer{Answer::withStatus, 502});
        QVERIFY(!download("breeze-tts-2").threw);
        // The cut attempt received bytes (the count starts again) and then failed itself.
        QCOMPARE(m_waits, (QList<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 15s, 30s, 30s, 1s, 2s}));
        const auto waiting = recordsOf(Status::waitingForNetwork);
        QCOMPARE(waiting.first().message,
                 std::optional<QString>(QStringLiteral("Waiting for network\u2026 retrying in 1 s")));
        // The sixth wait, the first to reach 30 s; the text names the delay of its own wait.
        QCOMPARE(waiting.at(5).message,
                 std::optional<QString>(QStringLiteral("Waiting for network\u2026 retrying in 30 s")));
        QCOMPARE(waiting.first().file, std::optional<QString>("w.bin"));
        const auto resumed = m_files->fileRequests("breeze-tts-2", "w.bin");
        // The 502 after the cut did not lose the 1000 bytes received before it.
        QCOMPARE(resumed.last().header("range"), QByteArray("bytes=1000-"));
    }

    void givesUpAfterSixtyFailures()
    {
        m_files->addModel("breeze-tts-2", {{"w.bin", pattern(10000)}});
        // One failure more than the number of waits allowed: 60 are followed by a wait and a new
        // request, the 61st ends the job.
        for (int i = 0; i < 61; ++i)
            m_files->queue("breeze-tts-2", "w.bin", Answer{Answer::withStatus, 503});
        const TaskOutcome outcome = download("breeze-tts-2");
        QCOMPARE(outcome.what,
                 QStringLiteral("Network unavailable (Server error 503). Partial files are kept; resume to continue."));
        QCOMPARE(m_waits.size(), 60);
        QCOMPARE(m_files->fileRequests("breeze-tts-2", "w.bin").size(), 61);
    }

    // Failures that retrying cannot mend end the job at once.
    void finalFailures_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << Answer{Answer::withStatus, 404} << "HTTP 404 while downloading w.bin";
        QTest::newRow("400 unrelated") << Answer{Answer::withStatus, 400, "bad request"}
                                       << "HTTP 400 while downloading w.bin";
    }
    void finalFailures()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, error);
        m_files->addModel("minimax-h3", {{"w.bin", pattern(5000)}});
        m_files->queue("minimax-h3", "w.bin", answer);
        const TaskOutcome outcome = download("minimax-h3");
        QCOMPARE(outcome.what, error);
        // No wait was asked for, which shows that the job did not try again.
        QVERIFY(m_waits.isEmpty());
    }

    // A server that keeps sending more than the listed size cannot keep the job going.
    void endlessOversizeGivesUp()
    {
        m_files->addModel("minimax-h3", {{"w.bin", pattern(5000)}});
        // More oversized answers than the service accepts, so it is the limit on restarts that
        // ends the job, not the end of the queue. Each sends 100 bytes beyond the listed 5000.
        for (int i = 0; i < 10; ++i)
            m_files->queue("minimax-h3", "w.bin", Answer{Answer::extraBytes, 200, {}, 100});
        const TaskOutcome outcome = download("minimax-h3");
        QCOMPARE(outcome.what, QStringLiteral("w.bin keeps arriving in another size than listed; giving up."));
        // The first attempt plus the permitted restarts.
        QCOMPARE(m_files->fileRequests("minimax-h3", "w.bin").size(), m_service->options().maxRestarts + 1);
        QVERIFY(!QFileInfo::exists(folder("minimax-h3") + "/w.bin.part"));
    }

    void diskFullEndsTheJob()
    {
        m_files->addModel("minimax-h3", {{"w.bin", pattern(5000)}});
        QDir().mkpath(folder("minimax-h3"));
        // On Linux, writing to /dev/full fails with "no space left on device". With the partial
        // file linked to it, the job meets a full disk on its first write.
        QVERIFY(QFile::link("/dev/full", folder("minimax-h3") + "/w.bin.part"));
        const TaskOutcome outcome = download("minimax-h3");
        QVERIFY2(outcome.what.startsWith("Could not write w.bin: "), qPrintable(outcome.what));
        // A write error is not a network failure, so there is no back-off.
        QVERIFY(m_waits.isEmpty());
    }

    void freeSpaceBoundary_data()
    {
        QTest::addColumn<qint64>("spare");
        QTest::addColumn<bool>("refused");
        QTest::newRow("exactly enough") << qint64(0) << false;
        // One kibibyte is the smallest step that df output can show, hence the nearest value below
        // the limit.
        QTest::newRow("one block short") << qint64(-1024) << true;
    }
    void freeSpaceBoundary()
    {
        QFETCH(qint64, spare);
        QFETCH(bool, refused);
        const QByteArray weights = pattern(8192);
        m_files->addModel("chatterbox-tts", {{"w.bin", weights}});
        // 2048 of the 8192 bytes are already there, so the space check must ask for the remaining
        // 6144 plus the reserve and not for the whole file.
        writeFile(folder("chatterbox-tts") + "/w.bin.part", weights.left(2048));
        const qint64 remaining = weights.size() - 2048;
        setFreeSpace(remaining + ModelDownloadService::diskReserve + spare);
        // Called here without download() because the outcome has to match this one exception type;
        // the event processing is therefore repeated below.
        const TaskOutcome outcome = outcomeOf<InsufficientDiskSpaceException>(
            m_service->downloadModel("chatterbox-tts"));
        QCoreApplication::processEvents();
        QCOMPARE(outcome.matched, refused);
        if (refused) {
            // The required figure is the 6144 missing bytes, which round to 0.0 GB; the reserve is
            // not part of it.
            QCOMPARE(outcome.what, QStringLiteral("Insufficient disk space: 0.5 GB available, but 0.0 GB required."));
            QCOMPARE(m_files->fileRequests("chatterbox-tts", "w.bin").size(), 0);
            // The refusal comes before the model is marked as pending, so there is nothing to
            // resume.
            QVERIFY(AwaitTask::run(m_service->pendingDownloads()).isEmpty());
            QCOMPARE(m_records.last().status, Status::failed);
        }
    }

    void insufficientSpaceText()
    {
        // Gigabytes are decimal with one digit after the point: 12345000000 gives 12.3, and
        // 24049999999 lies just below 24.05 and gives 24.0.
        const InsufficientDiskSpaceException error(12345000000, 24049999999);
        QCOMPARE(error.message(), QStringLiteral("Insufficient disk space: 12.3 GB available, but 24.0 GB required."));
        QCOMPARE(error.availableBytes(), qint64(12345000000));
        QCOMPARE(error.requiredBytes(), qint64(24049999999));
    }

    void pauseAndResumeDuringTransfer()
    {
        const QByteArray weights = pattern(400000);
        m_files->addModel("wan-2.1-t2v-1.3b", {{"w.bin", weights}});
        // The server sends 150000 bytes and then falls silent with the connection open, so the
        // pause meets the transfer at a known point.
        m_files->queue("wan-2.1-t2v-1.3b", "w.bin", Answer{Answer::stallAfter, 200, {}, 150000});
        auto task = m_service->downloadModel("Wan 2.1 T2V 1.3B");
        QTRY_VERIFY(QFileInfo(folder("wan-2.1-t2v-1.3b") + "/w.bin.part").size() == 150000);
        m_service->pause("wan-2.1-t2v-1.3b");
        QVERIFY(!outcomeOf(std::move(task)).threw);
        QCoreApplication::processEvents();
        QCOMPARE(m_records.last().status, Status::paused);
        QCOMPARE(m_records.last().downloaded, qint64(150000));
        // 150000 of 400000 bytes is 0.375; the range allows for floating-point rounding.
        QVERIFY(m_records.last().fraction > 0.37 && m_records.last().fraction < 0.38);
        // A pause keeps both the partial file and the pending mark; the next download continues
        // from them.
        QCOMPARE(AwaitTask::run(m_service->pendingDownloads()), QStringList{"wan-2.1-t2v-1.3b"});
        QVERIFY(!m_service->isActive("wan-2.1-t2v-1.3b"));
        QVERIFY(!m_service->isModelDownloadedSync("wan-2.1-t2v-1.3b"));

        QVERIFY(!download("wan-2.1-t2v-1.3b").threw);
        QCOMPARE(readAll(folder("wan-2.1-t2v-1.3b") + "/w.bin"), weights);
        QCOMPARE(m_files->fileRequests("wan-2.1-t2v-1.3b", "w.bin").last().header("range"),
                 QByteArray("bytes=150000-"));
    }

    // A cancel deletes the partial files and the mark; complete files stay, yet the
    // model does not count as downloaded.
    void cancelDuringTransfer()
    {
        const QByteArray first = pattern(2 * 1024 * 1024);
        m_files->addModel("wan-2.1-i2v-14b", {{"a.bin", first, false}, {"b.bin", pattern(300000), false}});
        // a.bin arrives whole and b.bin stalls, so the cancel finds one finished and one partial
        // file.
        m_files->queue("wan-2.1-i2v-14b", "b.bin", Answer{Answer::stallAfter, 200, {}, 100000});
        auto task = m_service->downloadModel("wan-2.1-i2v-14b");
        QTRY_VERIFY(QFileInfo(folder("wan-2.1-i2v-14b") + "/b.bin.part").size() == 100000);
        QVERIFY(!outcomeOf(m_service->cancel("wan-2.1-i2v-14b")).threw);
        // The cancelled job ends normally too: its caller gets no exception.
        QVERIFY(!outcomeOf(std::move(task)).threw);
        QCoreApplication::processEvents();
        // The final record is back at zero in every number and names no file and no message,
        // although a.bin is still on disk.
        QCOMPARE(m_records.last(), (ModelDownloadProgress{"wan-2.1-i2v-14b", Status::notDownloaded, 0, 0, 0, {}, {}}));
        QVERIFY(!QFileInfo::exists(folder("wan-2.1-i2v-14b") + "/b.bin.part"));
        QCOMPARE(readAll(folder("wan-2.1-i2v-14b") + "/a.bin"), first);
        QVERIFY(AwaitTask::run(m_service->pendingDownloads()).isEmpty());
        QVERIFY(!m_service->isModelDownloadedSync("wan-2.1-i2v-14b"));
        QVERIFY(!AwaitTask::run(m_service->isModelDownloaded("wan-2.1-i2v-14b")));
    }

    void cancelWithoutJob()
    {
        // Leftovers of an earlier run: a partial file in a sub-folder, which the clean-up has to
        // search for, a finished file and the pending mark.
        writeFile(folder("qwen-image-2.1") + "/x/y.bin.part", "abc");
        writeFile(folder("qwen-image-2.1") + "/done.bin", "abc");
        AwaitTask::run(m_service->_setPending("qwen-image-2.1", true));
        // Cancelled by the display name, while the folder and the mark use the id.
        QVERIFY(!outcomeOf(m_service->cancel("Qwen-Image 2.1")).threw);
        QCoreApplication::processEvents();
        QVERIFY(!QFileInfo::exists(folder("qwen-image-2.1") + "/x/y.bin.part"));
        QVERIFY(QFileInfo::exists(folder("qwen-image-2.1") + "/done.bin"));
        QVERIFY(AwaitTask::run(m_service->pendingDownloads()).isEmpty());
        QCOMPARE(m_records.last().status, Status::notDownloaded);
    }

    // A request during a back-off wait takes effect when the wait has run out.
    void requestsDuringBackOff_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("pause") << false;
        QTest::newRow("cancel") << true;
    }
    void requestsDuringBackOff()
    {
        QFETCH(bool, cancel);
        m_files->addModel("sdxl-base-1.0", {{"w.bin", pattern(5000)}});
        m_files->queue("sdxl-base-1.0", "w.bin", Answer{Answer::cutAfter, 200, {}, 1000});
        // Starts with a state that cannot be right during a wait, so the check below fails if the
        // hook did not run.
        Status atWait = Status::notDownloaded;
        m_onWait = [this, cancel, &atWait] {
            atWait = m_service->latestProgress().value("sdxl-base-1.0").status;
            // cancel() returns a task and the hook cannot await one, so it is started on its own;
            // pause() is a plain call.
            if (cancel)
                startDetached(m_service->cancel("sdxl-base-1.0"), "TestModelDownloads", "Cancelling");
            else
                m_service->pause("sdxl-base-1.0");
        };
        QVERIFY(!download("sdxl-base-1.0").threw);
        QCOMPARE(atWait, Status::waitingForNetwork);
        QCOMPARE(m_waits.size(), 1);
        QCOMPARE(m_records.last().status, cancel ? Status::notDownloaded : Status::paused);
        // The job notices the request after the wait and before it would ask the server again, so
        // there is no second request.
        QCOMPARE(m_files->fileRequests("sdxl-base-1.0", "w.bin").size(), 1);
        // The 1000 bytes received stay after a pause and are deleted by a cancel.
        QCOMPARE(QFileInfo::exists(folder("sdxl-base-1.0") + "/w.bin.part"), !cancel);
    }

    void deletingAModelCancelsItsJob()
    {
        m_files->addModel("minimax-h3", {{"w.bin", pattern(300000)}});
        m_files->queue("minimax-h3", "w.bin", Answer{Answer::stallAfter, 200, {}, 1000});
        auto task = m_service->downloadModel("minimax-h3");
        // Waits until the job has a file open, so the delete really comes during a transfer.
        QTRY_VERIFY(QFileInfo::exists(folder("minimax-h3") + "/w.bin.part"));
        QVERIFY(!outcomeOf(m_service->deleteModel("minimax-h3")).threw);
        // deleteModel() has to see the job out before it removes the folder; otherwise the job
        // could write into it again.
        QVERIFY(!m_service->isActive("minimax-h3"));
        QVERIFY(!QFileInfo::exists(folder("minimax-h3")));
        QVERIFY(!outcomeOf(std::move(task)).threw);
    }

    void thinning()
    {
        m_files->addModel("sdxl-base-1.0", {{"w.bin", pattern(200000), false}});
        m_files->setThrottle(10000, 5);
        // An interval far longer than the run holds back every record that is not forced.
        tune([](auto &options) { options.progressInterval = std::chrono::hours(1); });
        QVERIFY(!download("sdxl-base-1.0").threw);
        QCOMPARE(recordsOf(Status::downloading).size(), 1); // the first one, forced

        // With the usual 80 ms: downloading records keep coming, never more than one per
        // 80 ms of the job's run (however the network merges or splits the chunks).
        m_records.clear();
        // Removes the finished file, or the second run would have nothing to transfer.
        QVERIFY(!outcomeOf(m_service->deleteModel("sdxl-base-1.0")).threw);
        m_files->setThrottle(10000, 20); // about 400 ms of transfer
        tune([](auto &options) { options.progressInterval = 80ms; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!download("sdxl-base-1.0").threw);
        const qint64 ran = clock.elapsed();
        const qsizetype thinned = recordsOf(Status::downloading).size() - 1; // all but the forced one
        QVERIFY2(thinned >= 1, qPrintable(QString::number(thinned)));
        // The limit grows with the measured time, so a slow machine does not fail the test: a run
        // of 400 ms allows 1 + 400 / 80 = 6 records.
        QVERIFY2(thinned <= 1 + ran / 80, qPrintable(QStringLiteral("%1 records in %2 ms").arg(thinned).arg(ran)));
    }

    // An empty file of the list is created and verified like any other, without a request.
    void emptyFileInTheList()
    {
        const QByteArray weights = pattern(3000);
        m_files->addModel("sdxl-base-1.0", {{"empty.txt", QByteArray()}, {"w.bin", weights}});
        const TaskOutcome first = download("sdxl-base-1.0");
        QVERIFY2(!first.threw, qPrintable(first.what));
        QVERIFY(QFileInfo(folder("sdxl-base-1.0") + "/empty.txt").isFile());
        QCOMPARE(QFileInfo(folder("sdxl-base-1.0") + "/empty.txt").size(), qint64(0));
        QVERIFY(!QFileInfo::exists(folder("sdxl-base-1.0") + "/empty.txt.part"));
        QCOMPARE(readAll(folder("sdxl-base-1.0") + "/w.bin"), weights);
        // There are no bytes to fetch, so the file is made on the spot.
        QCOMPARE(m_files->fileRequests("sdxl-base-1.0", "empty.txt").size(), 0);
        QCOMPARE(m_records.last().status, Status::downloaded);
        // The empty file comes first in the list, so its verifying record comes first as well.
        QCOMPARE(recordsOf(Status::verifying).first().file, std::optional<QString>("empty.txt"));
        // An empty file on disk must count as complete on the second run, not as missing.
        QVERIFY(!download("sdxl-base-1.0").threw); // and again, everything on disk
    }

    // The top bar reads hasActiveDownloads when each record arrives; at the last one the
    // job has already left.
    void activeUntilTheLastRecord()
    {
        m_files->addModel("sdxl-base-1.0", {{"w.bin", pattern(3000)}});
        QList<bool> active;
        connect(m_service.get(), &ModelDownloadService::globalProgress, this,
                [this, &active](const ModelDownloadProgress &) { active.append(m_service->hasActiveDownloads()); });
        QVERIFY(!m_service->hasActiveDownloads());
        auto task = m_service->downloadModel("sdxl-base-1.0");
        // The job is active as soon as downloadModel() has been called, before anyone awaits its
        // task.
        QVERIFY(m_service->hasActiveDownloads());
        QVERIFY(!outcomeOf(std::move(task)).threw);
        QCoreApplication::processEvents();
        // At least checking, downloading and downloaded; without several records the first and
        // last could be the same one.
        QVERIFY(active.size() >= 3);
        QVERIFY(active.first());
        QVERIFY(!active.last());
        QVERIFY(!m_service->hasActiveDownloads());
    }

    void failedListRequest()
    {
        // The body carries a signed link, to show that its query reaches neither the exception nor
        // the log.
        m_files->failLinkRequests(
            500,
            "{\"success\":false,\"message\":\"boom\",\"data\":{\"downloadUrl\":\"https://x.example/f?X-Signature=abc\"}}");
        LogCapture log;
        const TaskOutcome outcome = download("sdxl-base-1.0");
        QVERIFY(outcome.what.startsWith("Server returned 500: "));
        QVERIFY(!outcome.what.contains("X-Signature"));
        QCOMPARE(statusesOf(m_records), (QList<Status>{Status::checking, Status::failed}));
        // Two different lines are expected: one from the request for the list, one from the job
        // that failed because of it.
        QCOMPARE(log.matching("[ModelDownloadService] Failed to fetch download URLs: ").size(), 1);
        QCOMPARE(log.matching("[ModelDownloadService] Download error: ").size(), 1);
        for (const QString &line : log.lines())
            QVERIFY(!line.contains("X-Signature"));
    }

    void listProblems_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("error");
        QTest::newRow("no files") << QByteArray(R"({"success":true,"data":{"files":[]}})")
                                  << "No files available for model sdxl-base-1.0.";
        // An absent "files" entry is treated like an empty list.
        QTest::newRow("files absent") << QByteArray(R"({"success":true,"data":{}})")
                                      << "No files available for model sdxl-base-1.0.";
        // The name would leave the model's folder, so it is refused before anything is requested
        // or written.
        QTest::newRow("unsafe name") << QByteArray(
            "{\"success\":true,\"data\":{\"files\":[{\"filename\":\"../evil.bin\",\"size\":3,\"downloadUrl\":\"http://127.0.0.1:9/x\"}]}}")
                                     << "Refusing to write \"../evil.bin\" outside the model folder.";
        // Without a size neither the free space nor the end of the transfer could be checked, so
        // the job stops at the list.
        QTest::newRow("no size") << QByteArray(
            "{\"success\":true,\"data\":{\"files\":[{\"filename\":\"a.bin\",\"downloadUrl\":\"http://127.0.0.1:9/x\"}]}}")
                                 << "a.bin has no size in the file list.";
        QTest::newRow("success false") << QByteArray(R"({"success":false,"data":{}})")
                                       << R"(Server returned 200: {"success":false,"data":{}})";
    }
    void listProblems()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, error);
        // Used here with status 200: the call sets any answer to the list request, and the fault
        // lies in the body.
        m_files->failLinkRequests(200, list);
        QCOMPARE(download("sdxl-base-1.0").what, error);
        QVERIFY(!QFileInfo::exists(m_home->filePath("evil.bin")));
    }
};

QTEST_GUILESS_MAIN(TestModelDownloads)
#include "tst_model_downloads.moc"
