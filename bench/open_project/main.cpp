// Opening a big project in the feed: a library (the real DatabaseService in a temporary
// HOME) with one project of N completed pictures of about 200 KB (the first argument,
// 1,000 by default; 20,000 works) and 100 small projects. Measures the time from selecting
// the big project (the controller's project refresh and feed load, as the screen does) to
// the first painted bubble, the longest stall of the event loop meanwhile (a 1 ms timer's
// worst gap), the longest frame while scrolling from the top of what the feed holds to
// the bottom in steps, the resident memory after opening against the media's size on
// disk, the reading of the older pages until the feed holds the whole project (the view
// put at the top again and again, as a dragged scroll bar does) with its longest stall,
// and the library's reads of the project against the sqlite3 program's read of the same
// rows. Prints one line. BENCH_LIBRARY keeps the library in a folder between runs;
// BENCH_TRACE names the long event deliveries (both described in main).
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "models/project_item.h"
#include "services/studio_services.h"
#include "services/library/database_service.h"
#include "services/workspace/home_controller.h"
#include "theme/taverin_theme.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/feed_pictures.h"
#include "widgets/feed/generation_feed.h"
#include "support/bench_media.h"
#include "support/bench_support.h"
#include "support/sqlite_cli.h"

namespace {

int kBigGenerations = 1000;
constexpr int kSmallProjects = 100;

// One turn of the loop as the studio's own loop (exec) runs it: the benchmark drives
// processEvents() by hand, which leaves objects that were deleteLater()'d alive (the
// released bubbles, the watchers of finished worker jobs), so those are sent too.
void pump(int maxMs, bool wait = true)
{
    QCoreApplication::processEvents(
        wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents, maxMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs a task on the running loop until it ends.
void run(QCoro::Task<void> task)
{
    bool done = false;
    auto wrapper = [](QCoro::Task<void> inner, bool *flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrapper(std::move(task), &done);
    while (!done)
        pump(5);
}

// Watches for the first paint of a bubble.
class PaintSpy : public QObject
{
public:
    bool armed = false;
    double at = -1;
    QElapsedTimer *clock = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && at < 0 && event->type() == QEvent::Paint && qobject_cast<GenerationBubble *>(watched))
            at = clock->nsecsElapsed() / 1e6;
        return false;
    }
};

// With BENCH_TRACE set, prints each event delivery of the loop (outermost only) that took
// over 4 ms while opening and scrolling, with its receiver: where a long stall comes from.
class TracingApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // Workers deliver their own threads' events through here too: only the loop's count.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth++ > 0 || !m_trace) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const QByteArray cls = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const int type = event->type();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > 4)
            std::fprintf(stderr, "TRACE %8.1f ms  %s(%s) event %d\n", ms, cls.constData(), qPrintable(name), type);
        return r;
    }
    bool m_trace = false;
    int m_depth = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Options after the count: "--light" for the light theme, "--hold" to keep the window
    // open after the figures (for a look at the feed; closes after 10 minutes).
    bool light = false;
    bool hold = false;
    if (argc > 1)
        kBigGenerations = std::max(1, std::atoi(argv[1]));
    else if (qEnvironmentVariableIsSet("BENCH_PICTURES"))
        kBigGenerations = qEnvironmentVariableIntValue("BENCH_PICTURES");
    for (int i = 2; i < argc; ++i) {
        light = light || std::strcmp(argv[i], "--light") == 0;
        hold = hold || std::strcmp(argv[i], "--hold") == 0;
    }
    // BENCH_LIBRARY names a folder that keeps the library between runs: built on the first
    // run of a count, opened as it is on the next ones (building 5,000 takes minutes).
    QTemporaryDir home;
    const QString kept = qEnvironmentVariable("BENCH_LIBRARY");
    const QString keptMark = QStringLiteral("%1/built-%2").arg(kept).arg(kBigGenerations);
    const bool reuse = !kept.isEmpty() && QFile::exists(keptMark);
    if (!kept.isEmpty() && !reuse)
        QDir(kept).removeRecursively();
    if (!kept.isEmpty())
        QDir().mkpath(kept);
    BenchSupport::useHome(kept.isEmpty() ? home.path() : kept);
    TracingApp app(argc, argv);
    TaverinTheme::apply(light ? TaverinTheme::light() : TaverinTheme::dark());

    DatabaseService database;
    QElapsedTimer opening;
    opening.start();
    run(database.init());
    // A kept library made by an earlier version gets the time index here, once.
    const double initMs = opening.nsecsElapsed() / 1e6;

    // The library: 100 small projects of three small pictures, and the big one.
    const QByteArray small = BenchMedia::noisyJpeg(12 * 1024, 1);
    qint64 id = 1700000000000;
    const auto addProject = [&](const QString &projectId, int generations,
                                const QByteArray &media) -> QCoro::Task<void> {
        ProjectItem project;
        project.id = projectId;
        project.title = QStringLiteral("Project ") + projectId;
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        co_await database.insertProject(project);
        for (int i = 0; i < generations; ++i) {
            GenerationItem item;
            item.id = QString::number(++id);
            item.projectId = projectId;
            item.prompt = QStringLiteral("a cinematic wide shot of an old lighthouse, number %1").arg(i);
            item.aspectRatio = QStringLiteral("16:9");
            item.modelName = QStringLiteral("Flux Kontext Dev");
            item.timestamp = QDateTime::currentDateTime();
            co_await database.insertGeneration(item);
            const GenerationResultUpdate result{.bytes = media, .seed = i, .inferenceTimeMs = 1200};
            co_await database.updateGenerationResult(item.id, result);
        }
    };
    const QByteArray big = BenchMedia::noisyJpeg(200 * 1024, 2);
    const QString bigProject = QStringLiteral("99");
    if (!reuse) {
        for (int p = 0; p < kSmallProjects; ++p)
            run(addProject(QString::number(100 + p), 3, small));
        run(addProject(bigProject, kBigGenerations, big));
        if (!kept.isEmpty()) {
            QFile mark(keptMark);
            mark.open(QIODevice::WriteOnly);
        }
    }
    qint64 mediaBytes = 0;
    for (QDirIterator it(database.mediaFolder(), QDir::Files); it.hasNext();) {
        it.next();
        mediaBytes += it.fileInfo().size();
    }
    const qint64 bigMediaBytes = qint64(big.size()) * kBigGenerations;

    ScopedStudioServices services({.database = &database});
    HomeController controller;
    GenerationFeed feed(&controller);
    feed.resize(1280, 900);
    feed.show();
    // The studio was on another project before: open a small one first.
    run([&]() -> QCoro::Task<void> {
        co_await controller._refreshProjects(QStringLiteral("100"));
        co_await controller._loadGenerations();
    }());
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500)
        pump(5);
    const qint64 rssBefore = BenchSupport::residentKilobytes();

    // Selecting the big project.
    QElapsedTimer clock;
    PaintSpy spy;
    spy.clock = &clock;
    app.installEventFilter(&spy);
    const double idleFloor = BenchSupport::idleFloorMs();
    BenchSupport::LoopGapMeter stalls;
    stalls.start();
    clock.start();
    spy.armed = true;
    app.m_trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    if (app.m_trace)
        std::fprintf(stderr, "TRACE opening\n");

    run([&]() -> QCoro::Task<void> {
        co_await controller._refreshProjects(bigProject);
        co_await controller._loadGenerations();
    }());
    while (spy.at < 0 && clock.elapsed() < 10000)
        pump(5);
    const double firstPaint = spy.at;
    // Let the pictures near the view arrive.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        pump(5);
    stalls.stop();
    const double loadStall = stalls.longestMs();

    const qint64 rssOpen = BenchSupport::residentKilobytes();
    const int builtOpen = int(feed.builtBubbles().size());

    // Scrolling from the top to the bottom in steps of a third of the view.
    QScrollBar *bar = feed.scrollArea()->verticalScrollBar();
    bar->setValue(0);
    settle.restart();
    while (settle.elapsed() < 300)
        pump(5);
    if (app.m_trace)
        std::fprintf(stderr, "TRACE scrolling\n");
    stalls.start();
    double worstFrame = 0;
    std::vector<double> frames;
    const int step = feed.scrollArea()->viewport()->height() / 3;
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        // The frame: the scroll and the paint it causes.
        QCoreApplication::sendPostedEvents(&feed, QEvent::UpdateRequest);
        const double ms = frame.nsecsElapsed() / 1e6;
        frames.push_back(ms);
        worstFrame = std::max(worstFrame, ms);
        ++steps;
        // The rest of the 16 ms frame: decodes land, bubbles ahead are built.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 16)
            pump(2, false);
    }
    stalls.stop();
    const double scrollStall = stalls.longestMs();
    std::sort(frames.begin(), frames.end());
    const qint64 rssEnd = BenchSupport::residentKilobytes();

    // Up to the first picture: the view is put at the top of what the feed holds, again
    // each time a page has come in front, until the feed holds the whole project.
    if (app.m_trace)
        std::fprintf(stderr, "TRACE reading older pages\n");
    QElapsedTimer upward;
    upward.start();
    stalls.start();
    int olderReads = 0;
    while (feed.count() < kBigGenerations && upward.elapsed() < 600000) {
        const int before = feed.count();
        bar->setValue(0);
        QElapsedTimer wait;
        wait.start();
        while (feed.count() == before && wait.elapsed() < 5000)
            pump(5);
        if (feed.count() == before)
            break;
        ++olderReads;
    }
    stalls.stop();
    const double upwardMs = upward.nsecsElapsed() / 1e6;
    const double upwardStall = stalls.longestMs();

    // The library's reads of the big project, the fastest of three each: the newest page
    // (what opening reads), the whole project (its media found on a worker), and its rows
    // made records alone, against the sqlite3 program reading the same rows of the file.
    QList<GenerationItem> whole;
    double wholeMs = 1e9;
    double pageMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer read;
        read.start();
        run([&]() -> QCoro::Task<void> { whole = co_await database.getGenerationsForProject(bigProject); }());
        wholeMs = std::min(wholeMs, read.nsecsElapsed() / 1e6);
        read.restart();
        run([&]() -> QCoro::Task<void> {
            co_await database.getGenerationPage(bigProject, std::nullopt, controller.options().feedPageRows);
        }());
        pageMs = std::min(pageMs, read.nsecsElapsed() / 1e6);
    }
    const QStringList shownOrder = feed.order();
    bool inOrder = shownOrder.size() == whole.size();
    for (qsizetype i = 0; inOrder && i < whole.size(); ++i)
        inOrder = shownOrder[i] == whole[i].id;
    const auto [recordsMs, recordRows] = BenchSupport::recordsReadMs(database.db(), database.textForm(), bigProject,
                                                                     whole.size());
    const BenchSupport::CliRead cli = BenchSupport::sqliteCliRead(database.databasePath(),
                                                                  BenchSupport::wholeProjectSql(bigProject));

    std::printf("open_project: %d pictures (%.0f MB media, %.0f MB in library); first paint %.1f ms; "
                "longest stall while opening %.1f ms; scroll %d steps, frame median %.1f ms, longest %.1f ms, "
                "longest stall while scrolling %.1f ms; "
                "RSS after opening %.0f MB (+%.0f MB, %.2fx the project's media), after scrolling %.0f MB; "
                "%d bubbles built after opening, %d picture files read; "
                "older pages: %d reads to the first picture in %.0f ms, longest stall %.1f ms, feed %s; "
                "library opened in %.1f ms; reads: newest page %.1f ms, whole project %.1f ms (media found), "
                "%d rows to records %.1f ms (%.1f us a row), sqlite3 program %.1f ms (%.1f ms of it its start), "
                "records/sqlite3 %.2fx (%.2fx without its start)",
                kBigGenerations, bigMediaBytes / 1048576.0, mediaBytes / 1048576.0, firstPaint, loadStall, steps,
                frames.empty() ? 0.0 : frames[frames.size() / 2], worstFrame, scrollStall, rssOpen / 1024.0,
                (rssOpen - rssBefore) / 1024.0, rssOpen * 1024.0 / double(bigMediaBytes), rssEnd / 1024.0, builtOpen,
                FeedPictures::filesRead(), olderReads, upwardMs, upwardStall,
                inOrder ? "whole and in order" : "NOT whole or out of order", initMs, pageMs, wholeMs, recordRows,
                recordsMs, recordsMs * 1000.0 / std::max(1, recordRows), cli.ms, cli.startMs, recordsMs / cli.ms,
                recordsMs / std::max(0.1, cli.ms - cli.startMs));
    BenchSupport::printFloorAndEndLine(idleFloor);
    if (hold) {
        QTimer::singleShot(600000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    return 0;
}
