// What the benchmarks share: a throw-away home for the studio's files, the loop thread's CPU time and page faults,
// the resident memory, the longest turn of the event loop while work runs in it, the loop's worst gap (while work
// runs, and idle on the same machine in the same run), and an engine child.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace BenchSupport {

// Points HOME, the XDG folders and the models folder into `home`, the vendor at a loopback port
// where nothing listens, and windows at the offscreen platform unless another one is named.
// Call it before the application object is made.
inline void useHome(const QString &path)
{
    const QDir home(path);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("VELMORA_MODELS_DIR", QFile::encodeName(home.filePath(QStringLiteral("models"))));
    qputenv("VELMORA_VENDOR_ORIGIN", "http://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline void useThrowawayHome(const QTemporaryDir &home)
{
    useHome(home.path());
}

// CPU time the calling thread has used, in milliseconds: steadier than the wall clock on a busy machine.
inline double threadCpuMs()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Minor page faults of the calling thread so far: the first touch of fresh memory (a new
// window's back buffer) costs one per page.
inline long threadMinorFaults()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The resident memory of this process now, in kilobytes (0 when the system does not say).
inline qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The turns of the event loop run by runTurnsUntil: how many did work, and the longest (wall
// clock and loop thread's CPU time).
struct TurnFigures
{
    int turns = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
};

// Runs the event loop one turn at a time (resting a millisecond after a turn with nothing
// to do) until `done` answers true or `timeoutMs` passed, timing every turn.
inline TurnFigures runTurnsUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    TurnFigures figures;
    QElapsedTimer all;
    all.start();
    while (!done() && all.elapsed() < timeoutMs) {
        QElapsedTimer turn;
        turn.start();
        const double cpuBefore = threadCpuMs();
        QCoreApplication::processEvents();
        const double ms = turn.nsecsElapsed() / 1e6;
        if (ms < 0.2) {
            QThread::msleep(1);
            continue;
        }
        ++figures.turns;
        figures.longestMs = std::max(figures.longestMs, ms);
        figures.longestCpuMs = std::max(figures.longestCpuMs, threadCpuMs() - cpuBefore);
    }
    return figures;
}

// Ticks every millisecond on the event loop while it runs and keeps the worst gap between two
// ticks: the longest the loop was kept from its timers (a stall), by the wall clock and by the
// loop thread's own CPU time (which a busy machine's preemption leaves out), and the sum of the
// gaps longer than `perceptibleMs`.
class LoopGapMeter
{
public:
    explicit LoopGapMeter(double perceptibleMs = 10.0) : m_perceptible(perceptibleMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longest = m_total = m_longestCpu = 0;
        m_lastCpu = threadCpuMs();
        m_clock.start();
        m_timer.start();
    }
    // Counts the gap up to now as well: a stall that ends the measured work is not missed.
    void stop()
    {
        if (m_timer.isActive())
            tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest; }
    double longestCpuMs() const { return m_longestCpu; }
    double perceptibleTotalMs() const { return m_total; }

private:
    void tick()
    {
        const double gap = double(m_clock.nsecsElapsed()) / 1e6;
        m_clock.restart();
        const double cpu = threadCpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
        m_longest = std::max(m_longest, gap);
        if (gap > m_perceptible)
            m_total += gap;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_perceptible;
    double m_longest = 0;
    double m_total = 0;
    double m_longestCpu = 0;
    double m_lastCpu = 0;
};

// The noise floor of every stall figure: the worst gap of the same 1 ms timer while the event
// loop has nothing else to do, for `ms` milliseconds, on this machine at its present load.
inline double idleFloorMs(int ms = 1000)
{
    LoopGapMeter meter;
    meter.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, ms - int(idle.elapsed()));
    meter.stop();
    return meter.longestMs();
}

// The machine's 1, 5 and 15-minute load averages, as the system gives them.
inline QByteArray loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("unknown");
}

// Ends a benchmark's line: the idle floor measured in this run (idleFloorMs) beside its
// stalls, and the load the machine had at the end.
inline void printFloorAndEndLine(double idleFloor)
{
    std::printf(" | idle loop's worst gap %.1f ms, load %s\n", idleFloor, loadAverages().constData());
    std::fflush(stdout);
}

// The length of the first whole HTTP request in `buffer` (its head and a body of its
// Content-Length), or -1 while the request is still coming; `headEnd` gets where its head ends.
inline qsizetype wholeRequestLength(const QByteArray &buffer, qsizetype *headEnd = nullptr)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (headEnd)
        *headEnd = end;
    if (end < 0)
        return -1;
    qsizetype length = 0;
    const QByteArray head = buffer.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    if (at >= 0)
        length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    return buffer.size() < end + 4 + length ? -1 : end + 4 + length;
}

// An HTTP/1.1 answer carrying a JSON body.
inline QByteArray jsonAnswer(const QByteArray &body, int status = 200)
{
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
           + body;
}

// Serves each connection to `server`: every whole request (its head and body) goes to
// `answer` in turn, with the socket it came on.
inline void serveWholeRequests(QTcpServer *server, std::function<void(QTcpSocket &, const QByteArray &)> answer)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server, answer] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, answer] {
                buffer->append(socket->readAll());
                for (qsizetype whole; (whole = wholeRequestLength(*buffer)) >= 0;) {
                    answer(*socket, buffer->left(whole));
                    buffer->remove(0, whole);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// The child side of startEngineChild: a server on a loopback port the system picks, named
// on the first line ("port N"); null when it cannot listen.
inline QTcpServer *listenForTheParent()
{
    auto *server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return nullptr;
    }
    std::printf("port %d\n", server->serverPort());
    std::fflush(stdout);
    return server;
}

// Starts this program again as the engine it serves with --serve-engine (or the peer it serves
// with `arguments`), and returns the port that child names on its first line ("port N"); 0 when
// it did not start or name one.
inline int startEngineChild(QProcess &engine, const QStringList &arguments = {QStringLiteral("--serve-engine")})
{
    engine.start(QCoreApplication::applicationFilePath(), arguments);
    if (!engine.waitForStarted(5000) || !engine.waitForReadyRead(5000))
        return 0;
    const QByteArray first = engine.readLine().trimmed();
    return first.startsWith("port ") ? first.mid(5).toInt() : 0;
}

} // namespace BenchSupport
