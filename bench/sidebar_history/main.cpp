// Times the side panel's history with 1,000 projects: opening the panel up to its first
// paint, each key of a 10-key search, and scrolling the list from top to bottom. Prints
// the longest stall of each (the work of one event and the repaint after it), and the
// loop thread's CPU time for the opening (steady when the machine is busy). The opening
// is timed four ways: a panel made and shown at once with the new window it is in (cold,
// the window's own first show included), a panel made and shown at once in a shown
// window, a panel made ahead hidden and readied in idle turns as the workspace does for
// the return from the cloud tab, and the full form opened from the rail after the
// panel's work ahead; for the two made ahead the longest turn of the loop while that
// work ran is printed too.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "services/common/studio_services.h"
#include "services/downloads/model_download_service.h"
#include "theme/taverin_theme.h"
#include "widgets/common/idle_work.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/history_panel.h"
#include "support/bench_support.h"

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    QApplication app(argc, argv);
    TaverinTheme::apply(TaverinTheme::dark());
    ModelDownloadService downloads;
    ScopedStudioServices services({.downloads = &downloads});

    QList<ProjectItem> projects;
    const QStringList words{"Neon", "Harbor", "Sunset", "Portrait", "Forest", "Voice", "Poster", "Dream"};
    for (int i = 0; i < 1000; ++i) {
        ProjectItem p;
        p.id = QString::number(1700000000000LL + i);
        p.title = QStringLiteral("%1 %2 %3").arg(words[i % 8], words[(i / 8) % 8]).arg(i);
        p.isPinned = i % 25 == 0;
        projects << p;
    }
    QWidget window;
    window.resize(1280, 860);
    AppSidebar *sidebar = nullptr;
    // The frame the user waits for: the events the step posted, and the paint of what it
    // changed (the repaint asked for while they ran included). Painting the panel again
    // on top of that counted a whole paint twice.
    auto painted = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    auto frame = [&](const std::function<void()> &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        painted();
        return timer.nsecsElapsed() / 1e6;
    };

    // The studio opens the panel in a running process (at sign-in, back from the cloud
    // tab): one panel with a few projects shown and closed first pays the one-time costs
    // (fonts, style, the session object), so the figures are the panel's own.
    {
        QWidget warm;
        warm.resize(1280, 860);
        auto *first = new AppSidebar({false, projects.mid(0, 5), std::nullopt, SidebarTab::history}, {}, &warm);
        first->setFixedHeight(860);
        warm.show();
        QCoreApplication::processEvents();
        warm.repaint();
    }
    QCoreApplication::processEvents();
    QElapsedTimer construct;
    construct.start();
    double built = 0;
    const double openCpuBefore = BenchSupport::threadCpuMs();
    const double open = frame([&] {
        sidebar = new AppSidebar({false, projects, projects[3].id, SidebarTab::history}, {}, &window);
        sidebar->setFixedHeight(860);
        built = construct.nsecsElapsed() / 1e6;
        window.show();
    });
    const double openCpu = BenchSupport::threadCpuMs() - openCpuBefore;

    // At once in a shown window: made, shown and painted in one go.
    QWidget onceWindow;
    onceWindow.resize(1280, 860);
    onceWindow.show();
    QCoreApplication::processEvents();
    onceWindow.repaint();
    const double onceCpuBefore = BenchSupport::threadCpuMs();
    QElapsedTimer onceTimer;
    onceTimer.start();
    auto *once = new AppSidebar({false, projects, projects[3].id, SidebarTab::history}, {}, &onceWindow);
    once->setFixedHeight(860);
    once->show();
    painted();
    const double openOnce = onceTimer.nsecsElapsed() / 1e6;
    const double openOnceCpu = BenchSupport::threadCpuMs() - onceCpuBefore;
    once->workAhead()->clear();

    // Made ahead: a panel in a shown window, hidden, readied in idle turns, then shown.
    QWidget aheadWindow;
    aheadWindow.resize(1280, 860);
    aheadWindow.show();
    QCoreApplication::processEvents();
    aheadWindow.repaint();
    AppSidebar *made = nullptr;
    IdleWork ahead(&aheadWindow);
    ahead.addOnce([&] {
        made = new AppSidebar({false, projects, projects[3].id, SidebarTab::history}, {}, &aheadWindow);
        made->hide();
        made->setFixedHeight(860);
    });
    ahead.add([&](const QDeadlineTimer &deadline) { return made->readyHidden(deadline); });
    ahead.start();
    const BenchSupport::TurnFigures readying = BenchSupport::runTurnsUntil([&] { return !ahead.hasWork(); });
    const double aheadCpuBefore = BenchSupport::threadCpuMs();
    QElapsedTimer aheadTimer;
    aheadTimer.start();
    made->show();
    painted();
    const double openAhead = aheadTimer.nsecsElapsed() / 1e6;
    const double openAheadCpu = BenchSupport::threadCpuMs() - aheadCpuBefore;

    // From the rail: a collapsed panel whose work ahead makes the full form, then expanded.
    QWidget railWindow;
    railWindow.resize(1280, 860);
    auto *railed = new AppSidebar({true, projects, projects[3].id, SidebarTab::history}, {}, &railWindow);
    railed->setFixedHeight(860);
    railed->workAhead()->startDelayMs = 0;
    railWindow.show();
    BenchSupport::runTurnsUntil([&] { return railed->workAhead()->isStarted(); }, 2000);
    const BenchSupport::TurnFigures railAhead =
        BenchSupport::runTurnsUntil([&] { return !railed->workAhead()->hasWork(); });
    const double expandCpuBefore = BenchSupport::threadCpuMs();
    QElapsedTimer expandTimer;
    expandTimer.start();
    railed->setInputs({false, projects, projects[3].id, SidebarTab::history});
    painted();
    const double expand = expandTimer.nsecsElapsed() / 1e6;
    const double expandCpu = BenchSupport::threadCpuMs() - expandCpuBefore;

    // The search and the scrolling are the panel's own costs: after its pages were made ahead.
    BenchSupport::runTurnsUntil([&] { return sidebar->workAhead()->isStarted(); }, 5000);
    BenchSupport::runTurnsUntil([&] { return !sidebar->workAhead()->hasWork(); });
    HistoryPanel *history = sidebar->historyPanel();
    double typing = 0;
    const QString query = QStringLiteral("sunset 1 2");
    for (QChar c : query) {
        typing = std::max(typing, frame([&] {
                              QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                              QCoreApplication::sendEvent(history->searchField(), &press);
                          }));
    }
    const int matches = int(history->shownRows().size());
    history->searchField()->clear();
    QCoreApplication::processEvents();

    QScrollBar *bar = history->scrollArea()->verticalScrollBar();
    double scrolling = 0;
    int steps = 0;
    int worstStep = 0;
    std::vector<double> stepTimes;
    while (bar->value() < bar->maximum()) {
        const double ms = frame([&] { bar->setValue(bar->value() + 60); });
        stepTimes.push_back(ms);
        if (ms > scrolling) {
            scrolling = ms;
            worstStep = steps;
        }
        ++steps;
    }
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        std::printf("built %.1f ms, worst scroll step %d\n", built, worstStep);
    std::sort(stepTimes.begin(), stepTimes.end());
    std::printf("sidebar_history: 1000 projects; open (first paint) made ahead %.1f ms (loop CPU %.1f ms, readied in %d "
                "turns, longest %.1f ms, CPU %.1f ms), from the rail %.1f ms (loop CPU %.1f ms, work ahead %d turns, "
                "longest %.1f ms, CPU %.1f ms), at once in a shown window %.1f ms (loop CPU %.1f ms), cold with its new "
                "window %.1f ms (loop CPU %.1f ms); longest of 10 search keys %.1f ms "
                "(%d rows left); longest of %d scroll steps %.1f ms (median %.1f); rows made %d; target < 16 ms each\n",
                openAhead, openAheadCpu, readying.turns, readying.longestMs, readying.longestCpuMs, expand, expandCpu,
                railAhead.turns, railAhead.longestMs, railAhead.longestCpuMs, openOnce, openOnceCpu, open, openCpu,
                typing, matches, steps,
                scrolling, stepTimes[stepTimes.size() / 2], history->madeTiles());
    return 0;
}
