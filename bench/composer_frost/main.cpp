// The frosted composer: a 1440x900 window whose work area shows the feed of a project of
// 100 completed pictures (the real DatabaseService in a temporary HOME) under the
// composer, with the two execution-mode pills above it. Scrolls the feed from top to
// bottom in 60 px steps and changes the mode pill back and forth, stepping each pill's
// 180 ms fill through its frames. A frame is the change, the paint it causes, the
// panel's new look beneath and its repaint. Prints one line: frame median and worst for
// both, and the blur's own cost per scroll frame (median and worst). Then the side panel
// over the window's left edge: the turns of the loop while its pages are made ahead (the
// longest of them), then its tab changes and a tile's hover, frame by frame; and a second
// side panel whose mode pages are visited before any is made ahead: the click's frame,
// then the turns that ready the page until it shows, and the time from the click to it. Frames are timed by the wall clock and by the loop thread's CPU
// time, which a busy machine's preemption leaves out.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QEnterEvent>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "models/project_item.h"
#include "screens/home/top_bar_parts.h"
#include "services/studio_services.h"
#include "services/engine/api_service.h"
#include "services/library/database_service.h"
#include "services/workspace/home_controller.h"
#include "theme/taverin_theme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/idle_work.h"
#include "widgets/composer/composer_negative_row.h"
#include "widgets/composer/composer_reveal.h"
#include "widgets/composer/frosted_panel.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "widgets/templates/image_template_gallery.h"
#include "support/bench_media.h"
#include "support/bench_support.h"

namespace {

constexpr int kPictures = 100;

QByteArray noisyJpeg(quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(800, 450, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + random.bounded(96)) & 0xff, (y + random.bounded(96)) & 0xff, random.bounded(256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 70);
    return bytes;
}

void run(QCoro::Task<void> task)
{
    bool done = false;
    auto wrapper = [](QCoro::Task<void> inner, bool *flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrapper(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void idle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// With BENCH_SHOTS=<folder> (on a real display), pictures of the window as the screen
// shows it.
void shot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("BENCH_SHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    idle(60);
    window->screen()->grabWindow(window->winId()).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The paint of what changed, then the panel's look beneath (its frame interval is 0 here,
// so a look it takes apart runs in the same frame) and the panel's repaint.
void paintFrame(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    Q_UNUSED(window);
}

// A scroll step's frame: the events it posted (layouts, the paint) delivered. The panel
// looks beneath in its own paint; where it cannot (it would take its look on a timer)
// that look and the repaint it asks for belong to the frame too. The feed's work ahead
// runs on timers of its own, in the turns between frames.
void scrollFrame(QWidget *window, FrostedPanel *panel)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (panel->refreshPending())
        paintFrame(window);
}

struct Figures
{
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    QApplication app(argc, argv);
    const double idleFloor = BenchSupport::idleFloorMs();
    TaverinTheme::apply(qEnvironmentVariableIsSet("BENCH_LIGHT") ? TaverinTheme::light() : TaverinTheme::dark());
    // No engine: the model list answers empty at once (refused on the loopback).
    EngineAddress address(EngineAddress::onlyLocal(QStringLiteral("http://127.0.0.1:9")));
    ApiService api(address);

    DatabaseService database;
    run(database.init());
    const QString projectId = QStringLiteral("7");
    run([&]() -> QCoro::Task<void> {
        ProjectItem project;
        project.id = projectId;
        project.title = QStringLiteral("Lighthouses");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        co_await database.insertProject(project);
        qint64 id = 1700000000000;
        for (int i = 0; i < kPictures; ++i) {
            GenerationItem item;
            item.id = QString::number(++id);
            item.projectId = projectId;
            item.prompt = QStringLiteral("a cinematic wide shot of an old lighthouse, number %1").arg(i);
            item.aspectRatio = QStringLiteral("16:9");
            item.modelName = QStringLiteral("Flux Kontext Dev");
            item.timestamp = QDateTime::currentDateTime();
            co_await database.insertGeneration(item);
            const GenerationResultUpdate result{.bytes = noisyJpeg(quint32(i % 8)), .seed = i, .inferenceTimeMs = 1200};
            co_await database.updateGenerationResult(item.id, result);
        }
    }());

    ScopedStudioServices services({.database = &database, .address = &address});
    HomeController controller;

    // The window: the mode pills in a strip above the work area, the feed filling the work
    // area and the composer floating at its bottom, placed as the home screen places it.
    QWidget window;
    window.resize(1440, 900);
    window.setProperty("role", "page");
    auto *strip = new QWidget(&window);
    strip->setGeometry(0, 0, 1440, 56);
    auto *pills = new QHBoxLayout(strip);
    auto *local = new ModePill(QStringLiteral("memory"), QStringLiteral("Local Engine"), true, strip);
    auto *cloud = new ModePill(QStringLiteral("cloud"), QStringLiteral("Rent GPU"), false, strip);
    pills->addStretch(1);
    pills->addWidget(local);
    pills->addWidget(cloud);
    pills->addStretch(1);
    auto *area = new QWidget(&window);
    area->setGeometry(0, 56, 1440, 900 - 56);
    auto *feed = new GenerationFeed(&controller, area);
    feed->setGeometry(area->rect());
    auto *composer = new PromptInputBar(&api, QStringLiteral("image"), area);
    composer->setCommandRunner([](ComposerCommand) {});
    const int width = 760;
    const int height = std::max(composer->sizeHint().height(), composer->minimumSizeHint().height());
    composer->setGeometry((area->width() - width) / 2, area->height() - 20 - height, width, height);
    feed->setBottomInset(height + 20);
    FrostedPanel *panel = composer->panel();
    panel->frameIntervalMs = 0;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    run([&]() -> QCoro::Task<void> {
        co_await controller._refreshProjects(projectId);
        co_await controller._loadGenerations();
    }());
    idle(1500); // the pictures near the view arrive

    // Scrolling the feed under the composer.
    QScrollBar *bar = feed->scrollArea()->verticalScrollBar();
    bar->setValue(0);
    idle(300);
    std::vector<double> scrollFrames;
    std::vector<double> scrollCpu;
    std::vector<double> blurFrames;
    const int refreshesBefore = panel->refreshCount();
    while (bar->value() < bar->maximum()) {
        const qint64 blurBefore = panel->totalRefreshNs();
        QElapsedTimer frame;
        frame.start();
        const double cpuBefore = BenchSupport::threadCpuMs();
        bar->setValue(std::min(bar->maximum(), bar->value() + 60));
        scrollFrame(&window, panel);
        scrollFrames.push_back(frame.nsecsElapsed() / 1e6);
        scrollCpu.push_back(BenchSupport::threadCpuMs() - cpuBefore);
        blurFrames.push_back((panel->totalRefreshNs() - blurBefore) / 1e6);
        idle(16); // the rest of the frame: decodes land, bubbles ahead are built
    }
    const int refreshes = panel->refreshCount() - refreshesBefore;

    // Changing the mode pill: each change steps both fills through 12 frames of 15 ms.
    std::vector<double> pillFrames;
    for (int change = 0; change < 10; ++change) {
        const bool toCloud = change % 2 == 0;
        QElapsedTimer frame;
        frame.start();
        local->setSelected(!toCloud);
        cloud->setSelected(toCloud);
        for (int t = 0; t <= ModePill::fillMs; t += 15) {
            if (t > 0)
                frame.restart();
            local->fill()->animation()->setCurrentTime(t);
            cloud->fill()->animation()->setCurrentTime(t);
            paintFrame(&window);
            pillFrames.push_back(frame.nsecsElapsed() / 1e6);
        }
        local->fill()->animation()->setCurrentTime(ModePill::fillMs);
        cloud->fill()->animation()->setCurrentTime(ModePill::fillMs);
        idle(16);
    }

    // The side panel over the window's left edge: tab changes (the content cross-fade and
    // both tiles' highlights, stepped through their frames; the first visit of a page shows
    // the page made ahead, as in the studio) and a tile's hover.
    const QList<ProjectItem> projects = BenchMedia::sampleProjects(30);
    auto *sidebar = new AppSidebar({false, projects, projects[0].id, SidebarTab::history}, {}, &window);
    sidebar->setGeometry(0, 0, 300, window.height());
    sidebar->raise();
    sidebar->show();
    // The pages are made ahead, a while after the panel's first paint, in idle turns.
    BenchSupport::runTurnsUntil([&] { return sidebar->workAhead()->isStarted(); }, 5000);
    const BenchSupport::TurnFigures ahead = BenchSupport::runTurnsUntil(
        [&] { return !sidebar->workAhead()->hasWork(); });
    idle(300);
    const auto stepAll = [&](const QList<AnimatedValue *> &values, int durationMs, std::vector<double> &frames) {
        QElapsedTimer frame;
        frame.start();
        for (int t = 0; t <= durationMs; t += 15) {
            if (t > 0)
                frame.restart();
            for (AnimatedValue *value : values) {
                if (!value || value->animation()->state() == QAbstractAnimation::Stopped)
                    continue;
                value->animation()->pause();
                value->animation()->setCurrentTime(t);
            }
            paintFrame(&window);
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
        for (AnimatedValue *value : values) {
            if (value && value->animation()->state() != QAbstractAnimation::Stopped)
                value->animation()->setCurrentTime(value->duration());
        }
        idle(16);
    };
    std::vector<double> tabFrames;
    const QList<SidebarTab> tabs{SidebarTab::image,   SidebarTab::video, SidebarTab::history, SidebarTab::image,
                                 SidebarTab::history, SidebarTab::video, SidebarTab::history};
    SidebarTab shownTab = SidebarTab::history;
    for (SidebarTab tab : tabs) {
        SidebarTabTile *from = sidebar->tabTile(shownTab);
        SidebarTabTile *to = sidebar->tabTile(tab);
        QElapsedTimer frame;
        frame.start();
        to->click();
        paintFrame(&window);
        tabFrames.push_back(frame.nsecsElapsed() / 1e6);
        stepAll({sidebar->contentFade(), from->highlight(), to->highlight()}, AppSidebar::contentFadeMs, tabFrames);
        shownTab = tab;
    }
    std::vector<double> hoverFrames;
    SidebarTabTile *hovered = sidebar->tabTile(SidebarTab::voice);
    for (int pass = 0; pass < 6; ++pass) {
        const QPointF inside(hovered->width() / 2.0, hovered->height() / 2.0);
        if (pass % 2 == 0) {
            QEnterEvent enter(inside, inside, hovered->mapToGlobal(inside));
            QCoreApplication::sendEvent(hovered, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(hovered, &leave);
        }
        stepAll({hovered->hover()}, SidebarTabTile::changeMs, hoverFrames);
    }

    // A second side panel, painted once, whose mode pages are each visited before any is
    // made ahead: the click's frame (the page built, shown and painted).
    sidebar->hide();
    auto *early = new AppSidebar({false, projects, projects[0].id, SidebarTab::history}, {}, &window);
    early->setGeometry(0, 0, 300, window.height());
    early->raise();
    early->show();
    paintFrame(&window);
    early->workAhead()->clear();
    std::vector<double> earlyFrames;
    std::vector<double> earlyCpu;
    std::vector<double> earlyShown;
    int earlyTurns = 0;
    double earlyTurnMs = 0;
    double earlyTurnCpuMs = 0;
    for (SidebarTab tab : {SidebarTab::image, SidebarTab::video, SidebarTab::enhancer, SidebarTab::voice}) {
        QElapsedTimer frame;
        frame.start();
        const double cpuBefore = BenchSupport::threadCpuMs();
        early->tabTile(tab)->click();
        paintFrame(&window);
        earlyFrames.push_back(frame.nsecsElapsed() / 1e6);
        earlyCpu.push_back(BenchSupport::threadCpuMs() - cpuBefore);
        // The page is readied in turns of its own, then shows (its first frame included).
        const BenchSupport::TurnFigures readying = BenchSupport::runTurnsUntil([&] { return !early->readiesPage(); });
        earlyTurns += readying.turns;
        earlyTurnMs = std::max(earlyTurnMs, readying.longestMs);
        earlyTurnCpuMs = std::max(earlyTurnCpuMs, readying.longestCpuMs);
        QElapsedTimer shownFrame;
        shownFrame.start();
        const double shownCpu = BenchSupport::threadCpuMs();
        paintFrame(&window);
        earlyTurnMs = std::max(earlyTurnMs, shownFrame.nsecsElapsed() / 1e6);
        earlyTurnCpuMs = std::max(earlyTurnCpuMs, BenchSupport::threadCpuMs() - shownCpu);
        earlyShown.push_back(frame.nsecsElapsed() / 1e6);
        idle(300); // the cross-fade ends
    }
    delete early;
    sidebar->show();

    if (!qEnvironmentVariableIsEmpty("BENCH_SHOTS")) {
        panel->frameIntervalMs = 16;
        bar->setValue(bar->maximum() / 2);
        shot(&window, QStringLiteral("feed"));
        for (int t : {0, 60, 120, 180}) {
            local->setSelected(t == 0 ? true : false);
            cloud->setSelected(t == 0 ? false : true);
            if (t > 0) {
                local->fill()->animation()->pause();
                cloud->fill()->animation()->pause();
                local->fill()->animation()->setCurrentTime(t);
                cloud->fill()->animation()->setCurrentTime(t);
            }
            shot(&window, QStringLiteral("pill_%1ms").arg(t));
        }
        composer->state()->setShowNegativePrompt(true);
        AnimatedValue *fade = ComposerReveal::fadeOf(composer->negativeRow());
        for (int t : {0, 100, 200}) {
            if (fade && fade->isRunning()) {
                fade->animation()->pause();
                fade->animation()->setCurrentTime(t);
            }
            shot(&window, QStringLiteral("negative_%1ms").arg(t));
        }
        if (fade)
            fade->animation()->setCurrentTime(ComposerReveal::fadeMs);
        // Over a gallery instead of the feed.
        feed->hide();
        auto *gallery = new ImageTemplateGallery({}, {}, {}, {}, kPictures, !qEnvironmentVariableIsSet("BENCH_LIGHT"),
                                                 area);
        gallery->setGeometry(area->rect());
        gallery->lower();
        gallery->show();
        idle(500);
        shot(&window, QStringLiteral("gallery"));
        if (auto *scroll = gallery->findChild<QScrollArea *>()) {
            scroll->verticalScrollBar()->setValue(300);
            shot(&window, QStringLiteral("gallery_scrolled"));
        }
        return 0;
    }

    const Figures scroll = figures(scrollFrames);
    const Figures scrollLoopCpu = figures(scrollCpu);
    const Figures earlyVisit = figures(earlyFrames);
    const Figures earlyVisitCpu = figures(earlyCpu);
    const Figures earlyToShown = figures(earlyShown);
    const Figures blur = figures(blurFrames);
    const Figures pill = figures(pillFrames);
    const Figures tab = figures(tabFrames);
    const Figures hover = figures(hoverFrames);
    std::printf(
        "composer_frost: 1440x900, %d pictures, panel %dx%d; scroll %d frames (%d new backdrops): frame median "
        "%.2f ms, worst %.2f ms (loop CPU median %.2f ms, worst %.2f ms); blur per frame median %.2f ms, worst %.2f ms; "
        "mode pill change %d frames: "
        "median %.2f ms, worst %.2f ms; side panel pages made ahead in %d turns: longest %.2f ms (loop CPU %.2f ms); "
        "side panel tab change %d frames: median %.2f ms, worst %.2f ms; "
        "tile hover %d frames: median %.2f ms, worst %.2f ms; first visits before the pages are made ahead %d clicks: "
        "the click's frame median %.2f ms, worst %.2f ms (loop CPU worst %.2f ms), then readied in %d turns, "
        "longest turn or frame to the page shown %.2f ms (loop CPU %.2f ms), click to page shown median %.1f ms, "
        "worst %.1f ms; targets: blur median <= 2 ms, every frame <= 16 ms",
        kPictures, panel->width(), panel->height(), int(scrollFrames.size()), refreshes, scroll.median, scroll.worst,
        scrollLoopCpu.median, scrollLoopCpu.worst, blur.median, blur.worst, int(pillFrames.size()), pill.median,
        pill.worst, ahead.turns, ahead.longestMs, ahead.longestCpuMs, int(tabFrames.size()), tab.median, tab.worst,
        int(hoverFrames.size()), hover.median, hover.worst, int(earlyFrames.size()), earlyVisit.median,
        earlyVisit.worst, earlyVisitCpu.worst, earlyTurns, earlyTurnMs, earlyTurnCpuMs, earlyToShown.median,
        earlyToShown.worst);
    BenchSupport::printFloorAndEndLine(idleFloor);
    return 0;
}
