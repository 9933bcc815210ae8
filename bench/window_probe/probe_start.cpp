// Starts the window probe in a program it is loaded into with LD_PRELOAD, once the program makes
// its application object: WINDOW_PROBE_OUT names the file of figures, WINDOW_PROBE_CONTROL a
// FIFO taking one command a line ("phase NAME [CLASS]": end the phase under way and begin NAME,
// stamping the first paint of CLASS; "map": write where the widgets are to WINDOW_PROBE_OUT.map;
// "end": end the phase under way).
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "delivery_clock.h"
#include "phase_log.h"
#include "widget_map.h"

namespace {

void obey(PhaseLog &log, const QString &mapPath, const QByteArray &command)
{
    const QList<QByteArray> words = command.simplified().split(' ');
    if (words.first() == "phase" && words.size() >= 2)
        log.begin(words.at(1), words.value(2));
    else if (words.first() == "map")
        WidgetMap::write(mapPath);
    else if (words.first() == "end")
        log.end();
}

void startProbe()
{
    const QString out = qEnvironmentVariable("WINDOW_PROBE_OUT");
    // The programs this one starts are not measured.
    unsetenv("LD_PRELOAD");
    if (out.isEmpty())
        return;
    DeliveryClock &clock = DeliveryClock::install(16.0);
    auto *log = new PhaseLog(out, clock);
    const QByteArray control = qgetenv("WINDOW_PROBE_CONTROL");
    // Read and write: the probe holds a writer itself, so the FIFO never reads as ended.
    const int fd = control.isEmpty() ? -1 : open(control.constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        log->write("probe: no control FIFO, one phase only");
        log->begin("all");
        return;
    }
    // Made once the loop runs: the platform's event dispatcher may not be there yet.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [log, fd, &clock, mapPath = out + QStringLiteral(".map")] {
            auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
            clock.ignore(notifier);
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(notifier, &QSocketNotifier::activated, [=] {
                char chunk[512];
                for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
                    pending->append(chunk, got);
                for (qsizetype at; (at = pending->indexOf('\n')) >= 0; pending->remove(0, at + 1))
                    obey(*log, mapPath, pending->left(at));
            });
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [log] { log->end(); });
            log->begin("start");
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
