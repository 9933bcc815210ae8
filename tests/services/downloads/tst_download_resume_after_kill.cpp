// A download killed with SIGKILL half-way resumes in the next run from its partial file:
// the second run fetches only the missing bytes and ends with the right checksum. The
// download runs in a child process (this same program, started in its child mode).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <cstdio>

#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_model_files.h"
#include "services/downloads/model_download_service.h"
#include "support/task_outcome.h"
#include "support/temp_home.h"

namespace {
// Set in the environment of the child processes; main() looks for it to choose between the
// download and the test.
constexpr char kChildMode[] = "HALVEX_DOWNLOAD_CHILD";
const QString kModel = QStringLiteral("sdxl-base-1.0");
constexpr qint64 kSize = 8 * 1024 * 1024;
// The file is sent in 128 chunks with 5 ms between them, about 640 ms in all, which leaves time to
// kill the child halfway.
constexpr qint64 kChunk = 64 * 1024;

// The term i >> 12 shifts the pattern by one every 4096 bytes: byte 0 is 0 and byte 4096 is 1.
// Data resumed at a wrong block would therefore change the checksum.
QByteArray pattern()
{
    QByteArray bytes(kSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + (i >> 12)) & 0xFF);
    return bytes;
}

// The child: one download job, then the exit code tells how it ended.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ModelDownloadService service;
    const TaskOutcome outcome = outcomeOf(service.downloadModel(kModel));
    // The parent compares this output with "done"; on failure it shows the error text instead.
    std::printf("%s\n", outcome.threw ? qPrintable(outcome.what) : "done");
    return outcome.threw ? 1 : 0;
}
} // namespace

class TestDownloadResumeAfterKill : public QObject
{
    Q_OBJECT
private slots:
    void resumesAfterAKill()
    {
        TempHome home;
        FakeHttpServer vendor;
        QVERIFY(vendor.start());
        FakeModelFiles files(&vendor);
        const QByteArray content = pattern();
        files.addModel(kModel, {{"unet/diffusion.safetensors", content}});
        files.setThrottle(kChunk, 5);

        // Copied after TempHome was made, because the test later looks for the child's files under
        // home.modelsDir().
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildMode), QStringLiteral("1"));
        environment.insert(QStringLiteral("VELMORA_VENDOR_ORIGIN"), vendor.origin().toString());
        environment.remove(QStringLiteral("TAVERIN_AUTH_TOKEN"));

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(first.waitForStarted());
        // Waiting this way keeps the event loop running, which the server needs: it lives in this
        // process and serves the child from here.
        QTRY_VERIFY_WITH_TIMEOUT(files.bytesServed(kModel, "unet/diffusion.safetensors") > kSize / 2, 20000);
        first.kill(); // SIGKILL: no clean-up of any kind
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        const QString target = QDir(home.modelsDir()).filePath(kModel + "/unet/diffusion.safetensors");
        const qint64 partial = QFileInfo(target + ".part").size();
        // The size must lie strictly between nothing and everything, or the second run would have
        // nothing to resume.
        QVERIFY(partial > 0 && partial < kSize);
        QVERIFY(!QFileInfo::exists(target));
        ModelDownloadService store;
        // This service object is new and knows nothing of the child, so the pending mark must have
        // been on disk before the kill.
        QCOMPARE(AwaitTask::run(store.pendingDownloads()), QStringList{kModel});
        QVERIFY(!store.isModelDownloadedSync(kModel));

        const qint64 servedBefore = files.bytesServed(kModel, "unet/diffusion.safetensors");
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(second.waitForStarted());
        // The event loop has to run here too, so a blocking waitForFinished() would starve the
        // server that the child is reading from.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("done"));

        const auto requests = files.fileRequests(kModel, "unet/diffusion.safetensors");
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().header("range"), "bytes=" + QByteArray::number(partial) + "-");
        const qint64 servedAgain = files.bytesServed(kModel, "unet/diffusion.safetensors") - servedBefore;
        // Allows one chunk more than the missing bytes in the server's count.
        QVERIFY(servedAgain <= (kSize - partial) + kChunk);

        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(result.readAll(), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        QVERIFY(AwaitTask::run(store.pendingDownloads()).isEmpty());
        QVERIFY(store.isModelDownloadedSync(kModel));
    }
};

// The child branch comes before any test set-up and makes its own application object, which is why
// this main() is written out instead of using a Qt Test macro.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildMode))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDownloadResumeAfterKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_resume_after_kill.moc"
