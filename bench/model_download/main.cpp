// A 2 GiB model file from a loopback server, downloaded once with `curl -s -o` and once
// by a real download job (SHA-256 given). Prints one line: both wall times and their
// ratio, the job's longest event-loop stall (a 5 ms timer measuring its own lateness),
// and the time from the server's last byte to the job's downloaded record.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>

#include "services/downloads/model_download_service.h"
#include "services/downloads/sha256_stream.h"

namespace {
constexpr qint64 kDefaultSize = qint64(2) * 1024 * 1024 * 1024;
constexpr qint64 kBlock = 1024 * 1024;

// The file server's content: one 1 MiB block repeated.
char blockByte(qint64 i)
{
    return char((quint64(i) * 2654435761u >> 13) & 0xFF);
}

QString expectedSha256(qint64 size)
{
    QByteArray block(kBlock, Qt::Uninitialized);
    for (qint64 i = 0; i < kBlock; ++i)
        block[i] = blockByte(i);
    Sha256Stream stream;
    for (qint64 done = 0; done < size; done += kBlock)
        stream.update(QByteArrayView(block.constData(), std::min(kBlock, size - done)));
    return stream.hexDigest();
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 size = qEnvironmentVariableIsSet("BENCH_DOWNLOAD_BYTES")
        ? qEnvironmentVariable("BENCH_DOWNLOAD_BYTES").toLongLong()
        : kDefaultSize;
    QTemporaryDir scratch;
    qputenv("VELMORA_MODELS_DIR", scratch.filePath(QStringLiteral("models")).toLocal8Bit());
    qunsetenv("TAVERIN_AUTH_TOKEN");

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FILE_SERVER_SIZE"), QString::number(size));
    environment.insert(QStringLiteral("FILE_SERVER_SHA256"), expectedSha256(size));
    server.setProcessEnvironment(environment);
    server.start(qEnvironmentVariable("FILE_SERVER", QCoreApplication::applicationDirPath()
                                                         + QStringLiteral("/../bin/file-server")), {});
    QString port;
    while (port.isEmpty() && server.waitForReadyRead(10000)) {
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith(QLatin1String("listening ")))
            port = line.section(QLatin1Char(' '), 1);
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "the file server did not start\n");
        return 1;
    }
    const QString origin = QStringLiteral("http://127.0.0.1:") + port;
    qputenv("VELMORA_VENDOR_ORIGIN", origin.toLocal8Bit());
    qint64 lastByteNs = 0;
    QObject::connect(&server, &QProcess::readyReadStandardOutput, &server, [&server, &lastByteNs] {
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            if (line.startsWith(QLatin1String("sent ")))
                lastByteNs = line.section(QLatin1Char(' '), 1).toLongLong();
        }
    });

    // curl, the reference.
    QElapsedTimer curlClock;
    curlClock.start();
    const int curlExit = QProcess::execute(QStringLiteral("curl"),
                                           {QStringLiteral("-s"), QStringLiteral("-o"),
                                            scratch.filePath(QStringLiteral("curl.bin")),
                                            origin + QStringLiteral("/files/bench-model/weights.bin")});
    const qint64 curlMs = curlClock.elapsed();
    QFile::remove(scratch.filePath(QStringLiteral("curl.bin")));
    server.readAllStandardOutput(); // curl's "sent" line

    // The job, with the event loop watched.
    ModelDownloadService service;
    double longestStall = 0;
    QElapsedTimer tick;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(5);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, double(tick.nsecsElapsed()) / 1e6 - 5.0);
        tick.restart();
    });
    qint64 downloadedNs = 0;
    QObject::connect(&service, &ModelDownloadService::globalProgress, [&](const ModelDownloadProgress &record) {
        if (record.status == ModelDownloadStatus::downloaded)
            downloadedNs = steadyNs();
    });
    lastByteNs = 0;
    tick.start();
    meter.start();
    QElapsedTimer jobClock;
    jobClock.start();
    bool failed = false;
    QString error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await service.downloadModel(QStringLiteral("bench-model"));
        } catch (const std::exception &e) {
            failed = true;
            error = QString::fromUtf8(e.what());
        }
    }());
    while (downloadedNs == 0 && !failed && jobClock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 jobMs = jobClock.elapsed();
    meter.stop();
    server.waitForReadyRead(200);
    while (server.canReadLine()) {
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith(QLatin1String("sent ")))
            lastByteNs = line.section(QLatin1Char(' '), 1).toLongLong();
    }

    const double afterLastByteMs = lastByteNs > 0 && downloadedNs > 0 ? double(downloadedNs - lastByteNs) / 1e6 : -1;
    std::printf("model_download: %.2f GiB, curl %lld ms%s, job %lld ms%s, ratio %.2f, longest loop stall %.1f ms, "
                "last byte to downloaded record %.0f ms\n",
                double(size) / (1024.0 * 1024 * 1024), static_cast<long long>(curlMs),
                curlExit == 0 ? "" : " (curl failed)", static_cast<long long>(jobMs),
                failed ? qPrintable(QStringLiteral(" (failed: ") + error + QLatin1Char(')')) : "",
                curlMs > 0 ? double(jobMs) / double(curlMs) : 0.0, longestStall, afterLastByteMs);
    server.terminate();
    server.waitForFinished(5000);
    return failed || curlExit != 0 ? 1 : 0;
}
