// Cold start of Halvex against a minimal Qt window: how long from starting the program
// until its window is mapped on an X display, each start with a fresh home (HOME, the XDG
// folders and the models folder in a new temporary folder, a session bus where nothing
// listens). The benchmark starts its own Xvfb and watches it with `xev -root -event
// substructure`: the first MapNotify after a program starts ends its clock. Starts are
// paired (one minimal window, one Halvex) and each pair alternates which goes first;
// BENCH_ROUNDS pairs (7 by default). Prints one line: the medians and each pair's figures
// and the median of the pairs' ratios. Run it inside `unshare -n` so that the studio's
// probes stay private.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "support/bench_support.h"

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString each(const QList<double> &values, const char *format)
{
    QStringList texts;
    for (double value : values)
        texts.append(QString::asprintf(format, value));
    return texts.join(QLatin1Char('/'));
}

// The X server's event lines as xev prints them.
class MapWatch
{
public:
    bool start(const QString &display)
    {
        m_xev.setProcessChannelMode(QProcess::SeparateChannels);
        m_xev.start(QStringLiteral("stdbuf"),
                    {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-display"), display,
                     QStringLiteral("-root"), QStringLiteral("-event"), QStringLiteral("substructure")});
        return m_xev.waitForStarted(5000);
    }

    void drain()
    {
        while (m_xev.waitForReadyRead(100))
            m_xev.readAll();
        m_xev.readAll();
    }

    // Waits for the next MapNotify; false after `ms`.
    bool waitForMap(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            while (m_xev.canReadLine()) {
                if (m_xev.readLine().startsWith("MapNotify"))
                    return true;
            }
            m_xev.waitForReadyRead(int(std::max<qint64>(1, ms - clock.elapsed())));
        }
        return false;
    }

    void stop()
    {
        m_xev.kill();
        m_xev.waitForFinished(2000);
    }

private:
    QProcess m_xev;
};

// One start of `program` with a fresh home; the time to its first mapped window in ms,
// or -1.
double coldStart(const QString &program, const QString &display, MapWatch &watch)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("VELMORA_MODELS_DIR"), home.filePath(QStringLiteral("models")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    environment.remove(QStringLiteral("DIRECT_SCREEN"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    watch.drain();
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    const bool mapped = watch.waitForMap(20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return mapped ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString halvex = qEnvironmentVariable("HALVEX", binDir + QStringLiteral("/../bin/Halvex"));
    const QString minimal = binDir + QStringLiteral("/bench_minimal_window");
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 7;
    const double idleFloor = BenchSupport::idleFloorMs();

    // An X server of its own, on a display number it picks.
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QString display;
    while (display.isEmpty() && xvfb.waitForReadyRead(10000))
        display = QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    display.prepend(QLatin1Char(':'));
    MapWatch watch;
    if (!watch.start(display)) {
        std::fprintf(stderr, "xev did not start\n");
        return 1;
    }

    // One start of each first, unmeasured: the programs' files in the page cache.
    coldStart(minimal, display, watch);
    coldStart(halvex, display, watch);
    QList<double> minimalTimes, halvexTimes, ratios;
    QStringList orders;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        const bool minimalFirst = round % 2 == 0;
        double a = 0, b = 0;
        if (minimalFirst) {
            a = coldStart(minimal, display, watch);
            b = coldStart(halvex, display, watch);
        } else {
            b = coldStart(halvex, display, watch);
            a = coldStart(minimal, display, watch);
        }
        failed = a < 0 || b < 0;
        minimalTimes.append(a);
        halvexTimes.append(b);
        ratios.append(a > 0 ? b / a : 0);
        orders.append(minimalFirst ? QStringLiteral("minimal-first") : QStringLiteral("halvex-first"));
    }
    watch.stop();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    std::printf("cold_start: %d pairs under Xvfb, fresh home each; to the first mapped window: minimal Qt window "
                "%.0f ms (%s), Halvex %.0f ms (%s); Halvex/minimal median %.2f (%s; %s)%s",
                int(ratios.size()), median(minimalTimes), qPrintable(each(minimalTimes, "%.0f")), median(halvexTimes),
                qPrintable(each(halvexTimes, "%.0f")), median(ratios), qPrintable(each(ratios, "%.2f")),
                qPrintable(orders.join(QLatin1Char('/'))), failed ? " (A START FAILED)" : "");
    BenchSupport::printFloorAndEndLine(idleFloor);
    return failed ? 1 : 0;
}
