// A 2 GiB model file from a loopback server, downloaded with `curl -s -o` and by a real
// download job (SHA-256 given, unless BENCH_NO_SHA), for three rounds (BENCH_ROUNDS).
// Each leg starts with what the previous leg wrote flushed to the disk (sync), and the
// rounds alternate which of the two goes first, so neither leg pays for the other's
// writeback. Prints one line: the medians and each round's figures (with the order it
// ran in) of both wall times and their ratio, the job's longest event-loop stall (the
// worst gap of a 1 ms timer; beside it the most CPU time the loop thread spent between two
// ticks, which a busy machine's preemption leaves out), the time from the server's last
// byte to the job's downloaded record, how long SHA-256 alone takes over the same bytes in
// memory, and the idle loop's worst gap before each round.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "services/downloads/model_download_service.h"
#include "services/downloads/sha256_stream.h"

#include "support/await_task.h"
#include "support/bench_support.h"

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
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    // The digest, worked out here in memory, also times the hash alone: a checksummed job
    // cannot end before one stream's SHA-256 of the whole file, however fast the transfer.
    QElapsedTimer hashClock;
    hashClock.start();
    const QString digest = expectedSha256(size);
    const qint64 hashMs = hashClock.elapsed();
    environment.insert(QStringLiteral("FILE_SERVER_SHA256"),
                       qEnvironmentVariableIsSet("BENCH_NO_SHA") ? QString() : digest);
    server.setProcessEnvironment(environment);
    server.start(qEnvironmentVariable("FILE_SERVER",
                                      QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/file-server")),
                 {});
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

    // Rounds of curl (the reference) and the job, each on a fresh models folder.
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3;
    QList<double> ratios, stalls, stallCpus, tails, floors;
    QList<qint64> curlTimes, jobTimes;
    bool failed = false;
    bool curlFailed = false;
    QString error;
    QStringList orders;
    // curl's leg: its wall time, or -1 when curl failed.
    const auto curlLeg = [&]() -> qint64 {
        ::sync();
        QElapsedTimer curlClock;
        curlClock.start();
        const int curlExit = QProcess::execute(QStringLiteral("curl"),
                                               {QStringLiteral("-s"), QStringLiteral("-o"),
                                                scratch.filePath(QStringLiteral("curl.bin")),
                                                origin + QStringLiteral("/files/bench-model/weights.bin")});
        const qint64 curlMs = curlClock.elapsed();
        QFile::remove(scratch.filePath(QStringLiteral("curl.bin")));
        server.waitForReadyRead(200);
        server.readAllStandardOutput(); // curl's "sent" line
        return curlExit == 0 ? curlMs : -1;
    };
    // The job's leg, with the event loop watched by a 1 ms timer (its worst gap is the stall).
    double longestGap = 0;
    double longestGapCpu = 0;
    double tail = -1;
    const auto jobLeg = [&]() -> qint64 {
        QDir(scratch.filePath(QStringLiteral("models"))).removeRecursively();
        ::sync();
        ModelDownloadService service;
        BenchSupport::LoopGapMeter meter;
        qint64 downloadedNs = 0;
        QObject::connect(&service, &ModelDownloadService::globalProgress, [&](const ModelDownloadProgress &record) {
            if (record.status == ModelDownloadStatus::downloaded)
                downloadedNs = steadyNs();
        });
        lastByteNs = 0;
        meter.start();
        QElapsedTimer jobClock;
        jobClock.start();
        AwaitTask::run([&]() -> QCoro::Task<void> {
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
        longestGap = meter.longestMs();
        longestGapCpu = meter.longestCpuMs();
        server.waitForReadyRead(200);
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            if (line.startsWith(QLatin1String("sent ")))
                lastByteNs = line.section(QLatin1Char(' '), 1).toLongLong();
        }
        tail = lastByteNs > 0 && downloadedNs > 0 ? double(downloadedNs - lastByteNs) / 1e6 : -1;
        QDir(scratch.filePath(QStringLiteral("models"))).removeRecursively();
        return jobMs;
    };
    for (int round = 0; round < rounds && !failed && !curlFailed; ++round) {
        floors.append(BenchSupport::idleFloorMs());
        const bool curlFirst = round % 2 == 0;
        qint64 curlMs = curlFirst ? curlLeg() : 0;
        const qint64 jobMs = jobLeg();
        if (!curlFirst)
            curlMs = curlLeg();
        curlFailed = curlMs < 0;
        orders.append(curlFirst ? QStringLiteral("curl-first") : QStringLiteral("job-first"));
        curlTimes.append(curlMs);
        jobTimes.append(jobMs);
        ratios.append(curlMs > 0 ? double(jobMs) / double(curlMs) : 0.0);
        stalls.append(longestGap);
        stallCpus.append(longestGapCpu);
        tails.append(tail);
    }

    const auto median = [](QList<double> values) {
        if (values.isEmpty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const auto each = [](const QList<double> &values, const char *format) {
        QStringList texts;
        for (double value : values)
            texts.append(QString::asprintf(format, value));
        return texts.join(QLatin1Char('/'));
    };
    QList<double> curlValues, jobValues;
    for (qint64 value : std::as_const(curlTimes))
        curlValues.append(double(value));
    for (qint64 value : std::as_const(jobTimes))
        jobValues.append(double(value));
    std::printf(
        "model_download: %.2f GiB, %d rounds (median; each), curl %.0f ms (%s)%s, job %.0f ms (%s)%s, "
        "ratio %.2f (%s; %s), longest loop stall %.1f ms (%s; loop CPU %s), last byte to downloaded record %.0f ms (%s); "
        "SHA-256 alone in memory %lld ms (%.2fx curl); idle floor of each round %s ms",
        double(size) / (1024.0 * 1024 * 1024), int(ratios.size()), median(curlValues),
        qPrintable(each(curlValues, "%.0f")), curlFailed ? " (curl failed)" : "", median(jobValues),
        qPrintable(each(jobValues, "%.0f")),
        failed ? qPrintable(QStringLiteral(" (failed: ") + error + QLatin1Char(')')) : "", median(ratios),
        qPrintable(each(ratios, "%.2f")), qPrintable(orders.join(QLatin1Char('/'))), median(stalls),
        qPrintable(each(stalls, "%.1f")), qPrintable(each(stallCpus, "%.1f")), median(tails),
        qPrintable(each(tails, "%.0f")), hashMs, median(curlValues) > 0 ? double(hashMs) / median(curlValues) : 0.0,
        qPrintable(each(floors, "%.1f")));
    BenchSupport::printFloorAndEndLine(floors.isEmpty() ? 0.0 : *std::max_element(floors.cbegin(), floors.cend()));
    server.terminate();
    server.waitForFinished(5000);
    return failed || curlFailed ? 1 : 0;
}
