// Times a theme toggle in three windows: the downloads-only window, the workspace (the
// signed-in home screen) once it has loaded, and the workspace on its Image tab (the
// image template gallery, its side panel page and the composer). A toggle is the turn of
// the event loop that starts it (the picture of each window taken for the cover) and
// every turn after it until the transition ends: the turns that restyle the widgets a
// slice at a time and draw the window's new picture a band at a time, the frames of the
// fade, and the turns that uncover the window a band at a time, then those that restyle
// the hidden widgets left. Each turn is timed by the wall clock; the toggle's start also by the loop
// thread's CPU time (steady when the machine is busy). Prints one line of figures: for
// each window the time from the toggle until the theme switch shows its new half on
// screen, until the whole change shows (the cover gone) and until the last hidden widget
// is restyled, the worst turn of the whole toggle (the largest over six toggles and the
// median of each toggle's worst), then each kind of turn, and the idle loop's worst gap in
// the same run.
// BENCH_SLOW_TURNS=N also lists on stderr every turn longer than N ms with its stage.

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "screens/home/home_screen.h"
#include "screens/root/downloads_only_window.h"
#include "services/studio_services.h"
#include "services/library/database_service.h"
#include "services/workspace/home_controller.h"
#include "widgets/common/idle_work.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/templates/image_template_gallery.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "support/await_task.h"
#include "support/bench_support.h"

namespace {

struct Figures
{
    int widgets = 0;
    int shown = 0;
    std::vector<double> starts;    // the turn that starts a toggle
    std::vector<double> cpu;       // its CPU time
    std::vector<double> slices;    // restyling and drawing the new picture
    std::vector<double> frames;    // the fade
    std::vector<double> uncovers;  // uncovering
    std::vector<double> finishes;  // restyling the hidden widgets left
    std::vector<double> worst;     // each toggle's worst turn
    std::vector<double> answered;  // from the toggle to the switch showing its new half
    std::vector<double> uncovered; // from the toggle to the cover gone
    std::vector<double> whole;     // from the toggle to the end of the transition
};

// The shown theme switch of the window's top bar (its wide form), if any.
QWidget *themeSwitch(QWidget &window)
{
    for (QWidget *form : window.findChildren<QWidget *>(QStringLiteral("themeToggle"))) {
        if (form->isVisible() && form->width() > 2 * form->height())
            return form;
    }
    return nullptr;
}

// True when the window's picture (its backing store) shows the switch's half for `dark`
// filled: the accent red near that half's outer end.
bool showsHalf(QWidget &window, QWidget *form, bool dark)
{
    if (!form || !window.backingStore())
        return false;
    const auto *picture = static_cast<const QImage *>(window.backingStore()->paintDevice());
    const QRect place(form->mapTo(&window, QPoint(0, 0)), form->size());
    const int x = dark ? place.right() - place.height() / 2 - 1 : place.left() + place.height() / 2 + 1;
    const QColor shown = picture->pixelColor(QPoint(x, place.center().y()) * window.devicePixelRatio());
    return shown.red() > 150 && shown.red() > 2 * shown.green();
}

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

// Toggles as the studio does (the transition, then the window told of the theme picked).
// Shows the workspace at the studio's size and waits for its projects to load; the clock
// started at the show is returned.
QElapsedTimer showLoaded(HomeScreen &screen)
{
    screen.resize(1440, 900);
    screen.show();
    QElapsedTimer loading;
    loading.start();
    while (screen.controller()->isLoading() && loading.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return loading;
}

Figures toggle(QWidget &window, const std::function<void(bool)> &setDark)
{
    Figures figures;
    ThemeTransition transition;
    QWidget *form = themeSwitch(window);
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer since;
        since.start();
        const double cpuBefore = BenchSupport::threadCpuMs();
        const bool toDark = !TaverinTheme::current().isDark();
        transition.animateTo(toDark ? TaverinTheme::dark() : TaverinTheme::light());
        setDark(toDark);
        double worst = timer.nsecsElapsed() / 1e6;
        double answered = -1;
        double uncovered = -1;
        figures.starts.push_back(worst);
        figures.cpu.push_back(BenchSupport::threadCpuMs() - cpuBefore);
        // One turn of the loop each: what is due then (posted events, timers, a frame).
        while (transition.isRunning()) {
            const ThemeTransition::Stage stage = transition.stage();
            timer.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const double ms = timer.nsecsElapsed() / 1e6;
            const ThemeTransition::Stage after = transition.stage();
            if (uncovered < 0 && (after == ThemeTransition::Stage::finishing || after == ThemeTransition::Stage::idle))
                uncovered = since.nsecsElapsed() / 1e6;
            if (ms < 0.5)
                continue; // nothing was due
            worst = std::max(worst, ms);
            if (answered < 0 && showsHalf(window, form, toDark))
                answered = since.nsecsElapsed() / 1e6;
            static const int slow = qEnvironmentVariableIntValue("BENCH_SLOW_TURNS");
            if (slow > 0 && ms > slow)
                std::fprintf(stderr, "round %d: a turn of %.1f ms in stage %d\n", round, ms, int(stage));
            switch (stage) {
            case ThemeTransition::Stage::fading:
                figures.frames.push_back(ms);
                break;
            case ThemeTransition::Stage::uncovering:
                figures.uncovers.push_back(ms);
                break;
            case ThemeTransition::Stage::finishing:
                figures.finishes.push_back(ms);
                break;
            default:
                figures.slices.push_back(ms);
                break;
            }
        }
        // What the last turn left to paint.
        timer.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        figures.worst.push_back(worst);
        figures.whole.push_back(since.nsecsElapsed() / 1e6);
        figures.uncovered.push_back(uncovered < 0 ? figures.whole.back() : uncovered);
        if (answered < 0 && showsHalf(window, form, toDark))
            answered = since.nsecsElapsed() / 1e6;
        figures.answered.push_back(answered);
    }
    const QList<QWidget *> all = window.findChildren<QWidget *>();
    figures.widgets = int(all.size());
    figures.shown = int(std::count_if(all.begin(), all.end(), [](QWidget *w) { return w->isVisible(); }));
    return figures;
}

void print(const char *name, const Figures &f)
{
    std::printf("%s: %d widgets (%d shown); toggle to the switch's answer on screen median %.1f ms (max %.1f), "
                "to the whole change shown (the cover gone) median %.1f ms (max %.1f), to the last hidden widget "
                "restyled median %.1f ms (max %.1f); worst turn of a toggle max %.1f ms (median %.1f); "
                "start median %.1f ms (max %.1f, CPU median %.1f), restyle and picture turns median %.1f ms "
                "(max %.1f, %d), fade frames median %.1f ms (max %.1f, %d), uncovering median %.1f ms (max %.1f, %d), "
                "hidden restyle after median %.1f ms (max %.1f, %d)",
                name, f.widgets, f.shown, median(f.answered), largest(f.answered), median(f.uncovered),
                largest(f.uncovered), median(f.whole), largest(f.whole), largest(f.worst), median(f.worst),
                median(f.starts), largest(f.starts), median(f.cpu), median(f.slices), largest(f.slices),
                int(f.slices.size()), median(f.frames), largest(f.frames), int(f.frames.size()), median(f.uncovers),
                largest(f.uncovers), int(f.uncovers.size()), median(f.finishes), largest(f.finishes),
                int(f.finishes.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    QApplication app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    StudioServices::install(StudioServices::processWide());
    // The studio works out both themes' colours in an idle turn after its start, long
    // before a user's first toggle.
    (void)TaverinTheme::light();
    TaverinTheme::apply(TaverinTheme::dark());

    Figures downloads;
    {
        DownloadsOnlyWindow window(true, {});
        window.resize(1440, 900);
        window.show();
        QCoreApplication::processEvents();
        downloads = toggle(window, [&window](bool dark) { window.setIsDark(dark); });
    }
    TaverinTheme::apply(TaverinTheme::dark());

    AwaitTask::run(StudioServices::current().databaseService()->init());
    Figures workspace;
    {
        HomeScreen screen(true, {});
        showLoaded(screen);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        workspace = toggle(screen, [&screen](bool dark) { screen.setIsDark(dark); });
    }
    TaverinTheme::apply(TaverinTheme::dark());

    Figures gallery;
    {
        HomeScreen screen(true, {});
        const QElapsedTimer loading = showLoaded(screen);
        screen.controller()->setSelectedTab(SidebarTab::image);
        while (!(screen.imageGallery() && screen.imageGallery()->isVisible()) && loading.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The side panel makes its other pages ahead, and the gallery's cards settle, as
        // they have by the time a user on the page toggles.
        while (screen.sidebar() && screen.sidebar()->workAhead()->hasWork() && loading.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        gallery = toggle(screen, [&screen](bool dark) { screen.setIsDark(dark); });
    }
    print("theme_switch downloads window", downloads);
    std::printf(" | ");
    print("workspace", workspace);
    std::printf(" | ");
    print("image gallery", gallery);
    std::printf("; targets: every turn <= 16 ms, the switch's answer within a frame, the whole change shown within "
                "the transition's 200 ms");
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
