// Times the side panel's history with the number of projects given as the first argument
// (1,000 by default): opening the panel up to its first paint, each key of a 10-key
// search, and scrolling the list from top to bottom. Prints the longest stall of each (the
// work of one event and the repaint after it), the loop thread's CPU time for the opening
// and the most of it in one search key and in one scroll step (steady when the machine is
// busy), and the resident memory before the panels are made and after the scroll to the
// end (the rows made on the way kept or not). The opening
// is timed five ways: at sign-in, the way the workspace opens it (a panel made with no
// projects and painted in a shown window, then handed all the projects and the
// current one); a panel made and shown at once with the new window it is in (cold, the
// window's own first show included, printed beside an empty window of the same size
// shown for the first time and the difference of the two, the panel's share); a panel
// made and shown at once in a shown window (the return from the cloud tab before the
// panel made ahead is ready); a panel made ahead hidden and readied in idle turns as the
// workspace does for that return; and the full form opened from the rail after the
// panel's work ahead. For the two made ahead the longest turn of the loop while that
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

#include "services/studio_services.h"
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
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
    const double idleFloor = BenchSupport::idleFloorMs();
    TaverinTheme::apply(TaverinTheme::dark());
    ModelDownloadService downloads;
    ScopedStudioServices services({.downloads = &downloads});

    QList<ProjectItem> projects;
    const QStringList words{"Neon", "Harbor", "Sunset", "Portrait", "Forest", "Voice", "Poster", "Dream"};
    for (int i = 0; i < count; ++i) {
        ProjectItem p;
        p.id = QString::number(1700000000000LL + i);
        p.title = QStringLiteral("%1 %2 %3").arg(words[i % 8], words[(i / 8) % 8]).arg(i);
        p.isPinned = i % 25 == 0;
        projects << p;
    }
    const qint64 rssBefore = BenchSupport::residentKilobytes();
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
    const long openFaultsBefore = BenchSupport::threadMinorFaults();
    const double open = frame([&] {
        sidebar = new AppSidebar({false, projects, projects[3].id, SidebarTab::history}, {}, &window);
        sidebar->setFixedHeight(860);
        built = construct.nsecsElapsed() / 1e6;
        window.show();
    });
    const double openCpu = BenchSupport::threadCpuMs() - openCpuBefore;
    const long openFaults = BenchSupport::threadMinorFaults() - openFaultsBefore;

    // The cold figure's reference: an empty window of the same size shown and painted
    // for the first time, mostly its back buffer touched for the first time.
    QWidget bare;
    bare.resize(1280, 860);
    const double bareCpuBefore = BenchSupport::threadCpuMs();
    const long bareFaultsBefore = BenchSupport::threadMinorFaults();
    const double bareOpen = frame([&] { bare.show(); });
    const double bareCpu = BenchSupport::threadCpuMs() - bareCpuBefore;
    const long bareFaults = BenchSupport::threadMinorFaults() - bareFaultsBefore;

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
    const int onceFrameTiles = once->historyPanel()->madeTiles();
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
    const BenchSupport::TurnFigures railAhead = BenchSupport::runTurnsUntil(
        [&] { return !railed->workAhead()->hasWork(); });
    const double expandCpuBefore = BenchSupport::threadCpuMs();
    QElapsedTimer expandTimer;
    expandTimer.start();
    railed->setInputs({false, projects, projects[3].id, SidebarTab::history});
    painted();
    const double expand = expandTimer.nsecsElapsed() / 1e6;
    const double expandCpu = BenchSupport::threadCpuMs() - expandCpuBefore;

    // At sign-in: the workspace shows its panel with no projects yet, and hands them
    // over once the library has read them. The panels above are done with their work
    // ahead first, so that none of its turns falls in this frame.
    BenchSupport::runTurnsUntil([&] { return sidebar->workAhead()->isStarted() && made->workAhead()->isStarted(); },
                                5000);
    BenchSupport::runTurnsUntil([&] { return !sidebar->workAhead()->hasWork() && !made->workAhead()->hasWork(); });
    QWidget signInWindow;
    signInWindow.resize(1280, 860);
    signInWindow.show();
    QCoreApplication::processEvents();
    signInWindow.repaint();
    auto *signedIn = new AppSidebar({false, {}, std::nullopt, SidebarTab::history}, {}, &signInWindow);
    signedIn->setFixedHeight(860);
    signedIn->show();
    painted();
    QCoreApplication::processEvents();
    const double signInCpuBefore = BenchSupport::threadCpuMs();
    const double signIn = frame([&] { signedIn->setInputs({false, projects, projects[3].id, SidebarTab::history}); });
    const double signInCpu = BenchSupport::threadCpuMs() - signInCpuBefore;
    const int signInFrameTiles = signedIn->historyPanel()->madeTiles();
    signedIn->workAhead()->clear();

    // The search and the scrolling are the panel's own costs: after its pages were made ahead.
    BenchSupport::runTurnsUntil([&] { return sidebar->workAhead()->isStarted(); }, 5000);
    BenchSupport::runTurnsUntil([&] { return !sidebar->workAhead()->hasWork(); });
    HistoryPanel *history = sidebar->historyPanel();
    double typing = 0;
    double typingCpu = 0;
    const QString query = QStringLiteral("sunset 1 2");
    for (QChar c : query) {
        const double cpuBefore = BenchSupport::threadCpuMs();
        typing = std::max(typing, frame([&] {
                              QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                              QCoreApplication::sendEvent(history->searchField(), &press);
                          }));
        typingCpu = std::max(typingCpu, BenchSupport::threadCpuMs() - cpuBefore);
    }
    const int matches = int(history->shownRows().size());
    history->searchField()->clear();
    QCoreApplication::processEvents();

    QScrollBar *bar = history->scrollArea()->verticalScrollBar();
    double scrolling = 0;
    int steps = 0;
    int worstStep = 0;
    std::vector<double> stepTimes;
    double scrollingCpu = 0;
    while (bar->value() < bar->maximum()) {
        const double cpuBefore = BenchSupport::threadCpuMs();
        const double ms = frame([&] { bar->setValue(bar->value() + 60); });
        scrollingCpu = std::max(scrollingCpu, BenchSupport::threadCpuMs() - cpuBefore);
        stepTimes.push_back(ms);
        if (ms > scrolling) {
            scrolling = ms;
            worstStep = steps;
        }
        ++steps;
    }
    const qint64 rssEnd = BenchSupport::residentKilobytes();
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        std::printf("built %.1f ms, worst scroll step %d, page faults cold %ld, empty window %ld, rows made in "
                    "the frame at sign-in %d, at once %d\n",
                    built, worstStep, openFaults, bareFaults, signInFrameTiles, onceFrameTiles);
    std::sort(stepTimes.begin(), stepTimes.end());
    std::printf(
        "sidebar_history: %d projects; open (first paint) at sign-in, into the shown empty panel %.1f ms "
        "(loop CPU %.1f ms), made ahead %.1f ms (loop CPU %.1f ms, readied in %d "
        "turns, longest %.1f ms, CPU %.1f ms), from the rail %.1f ms (loop CPU %.1f ms, work ahead %d turns, "
        "longest %.1f ms, CPU %.1f ms), at once in a shown window %.1f ms (loop CPU %.1f ms), cold with its new "
        "window %.1f ms (loop CPU %.1f ms; an empty window alone %.1f ms, loop CPU %.1f ms; the panel's share "
        "%.1f ms); longest of 10 search keys %.1f ms (longest loop CPU %.1f ms; "
        "%d rows left); longest of %d scroll steps %.1f ms (median %.1f; longest loop CPU %.1f ms); rows made %d; resident memory %.0f MB "
        "before the panels, %.0f MB after the scroll to the end; target < 16 ms each",
        count, signIn, signInCpu, openAhead, openAheadCpu, readying.turns, readying.longestMs, readying.longestCpuMs,
        expand, expandCpu, railAhead.turns, railAhead.longestMs, railAhead.longestCpuMs, openOnce, openOnceCpu, open,
        openCpu, bareOpen, bareCpu, open - bareOpen, typing, typingCpu, matches, steps, scrolling,
        stepTimes[stepTimes.size() / 2], scrollingCpu, history->madeTiles(), rssBefore / 1024.0, rssEnd / 1024.0);
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
