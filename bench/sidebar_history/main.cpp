// Times the side panel's history with 1,000 projects: opening the panel up to its first
// paint, each key of a 10-key search, and scrolling the list from top to bottom. Prints
// the longest stall of each (the work of one event and the repaint after it), and the
// loop thread's CPU time for the opening (steady when the machine is busy).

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
    auto frame = [&](const std::function<void()> &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        QCoreApplication::processEvents();
        // The frame the user waits for: the panel painted (over the window behind it).
        if (sidebar)
            sidebar->repaint();
        else
            window.repaint();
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
    std::printf("sidebar_history: 1000 projects; open (first paint) %.1f ms (loop CPU %.1f ms); longest of 10 search keys %.1f ms "
                "(%d rows left); longest of %d scroll steps %.1f ms (median %.1f); rows made %d; target < 16 ms each\n",
                open, openCpu, typing, matches, steps, scrolling, stepTimes[stepTimes.size() / 2], history->madeTiles());
    return 0;
}
