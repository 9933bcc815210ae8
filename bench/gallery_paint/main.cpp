// Painting the image template gallery at the studio's size, again and again: the time of one
// whole repaint of the page (by the wall clock and the loop thread's CPU time) and, with
// BENCH_TRACE, the paint time of each kind of widget in it. Prints one line.
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "theme/taverin_theme.h"
#include "widgets/templates/image_template_gallery.h"
#include "support/bench_support.h"
#include "support/event_timing_app.h"

namespace {

// Times each paint event by the class of the widget it paints.
class PaintTimingApp : public BenchSupport::EventTimingApp
{
public:
    using EventTimingApp::EventTimingApp;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!counting || event->type() != QEvent::Paint)
            return EventTimingApp::notify(receiver, event);
        const char *kind = receiver->metaObject()->className();
        const double start = BenchSupport::monotonicMs();
        const bool handled = EventTimingApp::notify(receiver, event);
        Figure &figure = byClass[QByteArray(kind) + '#' + receiver->objectName().toUtf8()];
        figure.ms += BenchSupport::monotonicMs() - start;
        ++figure.count;
        return handled;
    }
    struct Figure
    {
        double ms = 0;
        int count = 0;
    };
    bool counting = false;
    QHash<QByteArray, Figure> byClass;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    PaintTimingApp app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    TaverinTheme::apply(qEnvironmentVariableIsSet("BENCH_LIGHT") ? TaverinTheme::light() : TaverinTheme::dark());
    ImageTemplateGallery gallery({}, {}, {}, {}, 3, true);
    gallery.resize(1160, 900);
    gallery.show();
    if (!QTest::qWaitForWindowExposed(&gallery))
        return 1;
    QTest::qWait(500); // deliberate: the grid builds its cards a few a turn
    const int rounds = 20;
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        app.counting = i == rounds - 1;
        const double start = BenchSupport::monotonicMs(), startCpu = BenchSupport::threadCpuMs();
        gallery.repaint();
        wall.push_back(BenchSupport::monotonicMs() - start);
        cpu.push_back(BenchSupport::threadCpuMs() - startCpu);
        QCoreApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        QList<QByteArray> kinds = app.byClass.keys();
        std::sort(kinds.begin(), kinds.end(),
                  [&](const QByteArray &a, const QByteArray &b) { return app.byClass[a].ms > app.byClass[b].ms; });
        for (const QByteArray &kind : kinds)
            std::fprintf(stderr, "PAINT %7.2f ms in %3d  %s\n", app.byClass[kind].ms, app.byClass[kind].count,
                         kind.constData());
    }
    std::printf("gallery_paint: a whole repaint of the image gallery at 1160x900: median %.1f ms (loop CPU %.1f ms), "
                "longest %.1f ms",
                median(wall), median(cpu), *std::max_element(wall.begin(), wall.end()));
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
