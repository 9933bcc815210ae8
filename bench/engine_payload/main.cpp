// How long a 50 MB video keeps the window's event loop busy: once as the answer of
// generateWan2_1, once as the request and the answer of animateCharacter, and once as an
// answer that announces no length (as a proxy's chunked answer). The engine is the fake
// engine program (a separate process, so its own work is not measured here).
// Prints one line: wall time, the longest stall of the loop (the worst gap between the
// ticks of a 1 ms timer), the sum of the stalls over 10 ms, the loop thread's own CPU time
// during the call, the time curl takes to fetch the same answer from the same engine and
// the ratio of the two, and peak resident memory. The longest stall is also given in the
// loop thread's CPU time between two ticks, which a busy machine's preemption leaves out,
// and beside it the idle loop's worst gap in the same run. Beside curl's figure (its whole
// run, writing to /dev/null) stand what curl itself counts of that run, the engine's part
// of it (until the first byte), and curl keeping the answer in a file, as the studio
// keeps it in memory.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "services/engine/api_service.h"

#include "services/common/media_codec.h"
#include "support/await_task.h"
#include "support/bench_support.h"

namespace {
constexpr qsizetype kVideoBytes = 50 * 1024 * 1024;
struct Figures
{
    bool ok = false;
    qint64 wallMs = 0;
    double longestMs = 0;
    double totalMs = 0;
    double loopCpuMs = 0;
    double longestCpuMs = 0;
};

Figures measure(const std::function<QCoro::Task<GenerationResult>()> &call)
{
    BenchSupport::LoopGapMeter meter;
    QElapsedTimer wall;
    meter.start();
    wall.start();
    const double cpuBefore = BenchSupport::threadCpuMs();
    const GenerationResult result = AwaitTask::run(call());
    meter.stop();
    Figures figures{result.success && result.videoBytes && result.videoBytes->size() == kVideoBytes,
                    wall.elapsed(),
                    meter.longestMs(),
                    meter.perceptibleTotalMs(),
                    BenchSupport::threadCpuMs() - cpuBefore,
                    meter.longestCpuMs()};
    if (!figures.ok)
        std::fprintf(stderr, "call failed: %s\n", qPrintable(result.error.value_or(QStringLiteral("wrong size"))));
    return figures;
}

// generateWan2_1 three times: the figures of the fastest, with the worst stalls of all three.
Figures bestOfThree(ApiService &api)
{
    Figures best;
    for (int round = 0; round < 3; ++round) {
        const Figures figures = measure([&api] {
            return api.generateWan2_1(QStringLiteral("16:9"), {}, {}, {}, QStringLiteral("bench"), 5.0, 30,
                                      QStringLiteral("t2v-1.3B"));
        });
        const double longest = std::max(best.longestMs, figures.longestMs);
        const double longestCpu = std::max(best.longestCpuMs, figures.longestCpuMs);
        if (round == 0 || !figures.ok || figures.wallMs < best.wallMs)
            best = figures;
        best.longestMs = longest;
        best.longestCpuMs = longestCpu;
        if (!figures.ok)
            break;
    }
    return best;
}

// The fake engine answering every video call with the 50 MB clip (announcing no length when
// `unannounced`); the port it serves, or empty when it did not start.
QString startFakeEngine(QProcess &engine, const QString &program, bool unannounced)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_ENGINE_PORT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("FAKE_ENGINE_VIDEO_BYTES"), QString::number(kVideoBytes));
    if (unannounced)
        environment.insert(QStringLiteral("FAKE_ENGINE_VIDEO_UNANNOUNCED"), QStringLiteral("1"));
    engine.setProcessEnvironment(environment);
    engine.start(program, {});
    QString port;
    QElapsedTimer startup;
    startup.start();
    while (port.isEmpty() && startup.elapsed() < 30000 && engine.waitForReadyRead(30000)) {
        while (engine.canReadLine()) {
            const QString line = QString::fromUtf8(engine.readLine()).trimmed();
            if (line.startsWith(QLatin1String("listening ")))
                port = line.section(QLatin1Char(' '), 1);
        }
    }
    return port;
}

struct CurlFigures
{
    qint64 wallMs = -1;      // the whole run of the program
    double ownMs = -1;       // what curl counts of it (the transfer)
    double firstByteMs = -1; // until the answer's first byte (the engine's part)
};

// curl posting the generation's request to `url` and writing the answer to `output`, best of three.
CurlFigures curlBestOfThree(const QString &url, const QString &output)
{
    CurlFigures best;
    for (int round = 0; round < 3; ++round) {
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), output, QStringLiteral("-w"),
                                            QStringLiteral("%{time_total} %{time_starttransfer}"), QStringLiteral("-H"),
                                            QStringLiteral("Content-Type: application/json"), QStringLiteral("--data"),
                                            QStringLiteral("{}"), url});
        if (!curl.waitForFinished(60000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
            continue;
        const qint64 elapsed = clock.elapsed();
        const QList<QByteArray> counted = curl.readAllStandardOutput().trimmed().split(' ');
        if (best.wallMs < 0 || elapsed < best.wallMs) {
            best.wallMs = elapsed;
            best.ownMs = counted.value(0).toDouble() * 1000.0;
            best.firstByteMs = counted.value(1).toDouble() * 1000.0;
        }
    }
    return best;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString engineProgram = qEnvironmentVariable("FAKE_ENGINE", QCoreApplication::applicationDirPath()
                                                                          + QStringLiteral("/../bin/fake-engine"));

    QProcess engine;
    QProcess unannouncedEngine;
    const QString port = startFakeEngine(engine, engineProgram, false);
    const QString unannouncedPort = startFakeEngine(unannouncedEngine, engineProgram, true);
    if (port.isEmpty() || unannouncedPort.isEmpty()) {
        std::fprintf(stderr, "the fake engine did not start (%s)\n", qPrintable(engineProgram));
        return 1;
    }
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:") + port));
    EngineAddress unannouncedAddress(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:") + unannouncedPort));

    // The caller's side of a request: a 50 MB clip already held as Base64 text (built in
    // pieces, so that making it costs no more memory than holding it).
    QString motion;
    {
        constexpr qsizetype kPiece = 3 * 1024 * 1024;
        motion.reserve((kVideoBytes + 2) / 3 * 4);
        QByteArray piece(kPiece, Qt::Uninitialized);
        for (qsizetype at = 0; at < kVideoBytes; at += kPiece) {
            const qsizetype size = std::min(kPiece, kVideoBytes - at);
            for (qsizetype i = 0; i < size; ++i)
                piece[i] = char(((at + i) * 131) ^ ((at + i) >> 10));
            motion.append(QLatin1String(MediaCodec::encodeBase64(QByteArrayView(piece).first(size))));
        }
    }

    // The same 50 MB answer fetched by curl, best of three, and by the studio.
    QTemporaryDir scratch;
    const QString answerUrl = address.baseUrl() + QStringLiteral("/wan2_1");
    const CurlFigures curl = curlBestOfThree(answerUrl, QStringLiteral("/dev/null"));
    const CurlFigures curlToFile = curlBestOfThree(answerUrl, scratch.filePath(QStringLiteral("answer.json")));
    const CurlFigures unannouncedCurl = curlBestOfThree(unannouncedAddress.baseUrl() + QStringLiteral("/wan2_1"),
                                                        QStringLiteral("/dev/null"));
    const qint64 curlMs = curl.wallMs;

    const double idleFloor = BenchSupport::idleFloorMs();
    ApiService api(address);
    ApiService unannouncedApi(unannouncedAddress);
    const Figures answer = bestOfThree(api);
    const Figures unannounced = answer.ok ? bestOfThree(unannouncedApi) : Figures();
    const Figures both = measure(
        [&api, &motion] { return api.animateCharacter(QString(), QStringLiteral("bench"), 20, motion); });

    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    const double ratio = curlMs > 0 ? double(answer.wallMs) / double(curlMs) : 0.0;
    const double unannouncedRatio = unannouncedCurl.wallMs > 0
                                        ? double(unannounced.wallMs) / double(unannouncedCurl.wallMs)
                                        : 0.0;
    std::printf(
        "engine_payload: 50 MB answer (generateWan2_1, best of 3): wall %lld ms, curl %lld ms, "
        "studio/curl %.2f, longest loop stall %.1f ms (%.1f ms of loop CPU), stalls over 10 ms %.1f ms in "
        "total, loop busy %.0f ms; curl counts %.0f ms of its run, %.0f ms of them until the first byte; curl "
        "into a file %lld ms (studio/that %.2f) | 50 MB answer without a length: wall %lld ms, curl %lld ms, "
        "studio/curl %.2f, longest loop stall %.1f ms (%.1f ms of loop CPU), loop busy %.0f ms | 50 MB "
        "request + 50 MB answer (animateCharacter): wall %lld ms, longest loop stall %.1f ms (%.1f ms of loop "
        "CPU), stalls over 10 ms %.1f ms in total, loop busy %.0f ms | peak RSS %.0f MB%s",
        static_cast<long long>(answer.wallMs), static_cast<long long>(curlMs), ratio, answer.longestMs,
        answer.longestCpuMs, answer.totalMs, answer.loopCpuMs, curl.ownMs, curl.firstByteMs,
        static_cast<long long>(curlToFile.wallMs),
        curlToFile.wallMs > 0 ? double(answer.wallMs) / double(curlToFile.wallMs) : 0.0,
        static_cast<long long>(unannounced.wallMs), static_cast<long long>(unannouncedCurl.wallMs), unannouncedRatio,
        unannounced.longestMs, unannounced.longestCpuMs, unannounced.loopCpuMs, static_cast<long long>(both.wallMs),
        both.longestMs, both.longestCpuMs, both.totalMs, both.loopCpuMs, double(usage.ru_maxrss) / 1024.0,
        answer.ok && unannounced.ok && both.ok && curlMs > 0 && unannouncedCurl.wallMs > 0 ? "" : " (A CALL FAILED)");
    BenchSupport::printFloorAndEndLine(idleFloor);
    for (QProcess *child : {&engine, &unannouncedEngine}) {
        child->terminate();
        child->waitForFinished(5000);
    }
    return answer.ok && unannounced.ok && both.ok ? 0 : 1;
}
