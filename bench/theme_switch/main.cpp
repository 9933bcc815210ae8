// Times a theme toggle in two windows: the downloads-only window, and the workspace
// (the signed-in home screen) once it has loaded. For each: the one restyle at the
// toggle's start (the picture of the window for the cross-fade, then palette and
// application style sheet for every shown widget), the loop thread's CPU time for it
// (steady when the machine is busy), and the frames of the transition after it (the old
// picture fading out, hand-painted views blending). Prints one line of figures.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "screens/home/home_screen.h"
#include "screens/root/downloads_only_window.h"
#include "services/common/studio_services.h"
#include "services/library/database_service.h"
#include "services/workspace/home_controller.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "support/bench_support.h"

namespace {

struct Figures
{
    int widgets = 0;
    int shown = 0;
    std::vector<double> restyles;
    std::vector<double> cpu;
    std::vector<double> frames;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Figures toggle(QWidget &window)
{
    Figures figures;
    ThemeTransition transition;
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = BenchSupport::threadCpuMs();
        transition.animateTo(TaverinTheme::current().isDark() ? TaverinTheme::light() : TaverinTheme::dark());
        figures.restyles.push_back(timer.nsecsElapsed() / 1e6);
        figures.cpu.push_back(BenchSupport::threadCpuMs() - cpuBefore);
        while (transition.isRunning()) {
            timer.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > 0.5)
                figures.frames.push_back(ms);
        }
    }
    const QList<QWidget *> all = window.findChildren<QWidget *>();
    figures.widgets = int(all.size());
    figures.shown = int(std::count_if(all.begin(), all.end(), [](QWidget *w) { return w->isVisible(); }));
    return figures;
}

void print(const char *name, const Figures &f)
{
    std::printf("%s: %d widgets (%d shown); toggle restyle median %.1f ms (max %.1f), loop CPU median %.1f ms "
                "(max %.1f); transition frame median %.1f ms (max %.1f, %d frames)",
                name, f.widgets, f.shown, median(f.restyles), largest(f.restyles), median(f.cpu), largest(f.cpu),
                median(f.frames), largest(f.frames), int(f.frames.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    QApplication app(argc, argv);
    StudioServices::install(StudioServices());
    TaverinTheme::apply(TaverinTheme::dark());

    Figures downloads;
    {
        DownloadsOnlyWindow window(true, {});
        window.resize(1440, 900);
        window.show();
        QCoreApplication::processEvents();
        downloads = toggle(window);
    }
    TaverinTheme::apply(TaverinTheme::dark());

    QCoro::waitFor(DatabaseService::instance()->init());
    Figures workspace;
    {
        HomeScreen screen(true, {});
        screen.resize(1440, 900);
        screen.show();
        QElapsedTimer loading;
        loading.start();
        while (screen.controller()->isLoading() && loading.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        workspace = toggle(screen);
    }
    print("theme_switch downloads window", downloads);
    std::printf(" | ");
    print("workspace", workspace);
    std::printf("; target <= 16 ms per frame\n");
    return 0;
}
