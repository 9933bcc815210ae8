// Fills a temporary library like a long-used one (1 project of N image generations of
// 200 KB, the first argument, 1,000 by default; 20,000 works, and 100 projects of 10) and
// times the library's hot paths: listing projects, reading the big project with its media,
// its newest page (what a feed opens with), its rows made records alone against the
// sqlite3 program reading the same rows of the file, and storing 1,000 new generations
// with their results, and the longest stall of the event loop (the worst gap of a 1 ms
// timer) while the big project is read, beside the idle loop's. Prints one line of figures.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "services/library/database_service.h"

#include "support/folder_bench.h"
#include "support/bench_support.h"
#include "support/sqlite_cli.h"

namespace {
int kBigProjectGenerations = 1000;
constexpr int kPageRows = 100;
constexpr int kSmallProjects = 100;
constexpr int kSmallProjectGenerations = 10;
constexpr int kPairs = 1000;
constexpr qsizetype kImageBytes = 200 * 1024;

QByteArray imageBytes(qint64 seed)
{
    QByteArray bytes(kImageBytes, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    bytes.replace(0, 4, "\x89PNG");
    return bytes;
}

GenerationItem generation(qint64 id, const QString &projectId)
{
    GenerationItem item;
    item.id = QString::number(id);
    item.projectId = projectId;
    item.prompt = QStringLiteral("a lighthouse on a cliff at dusk, volumetric light, 35mm");
    item.negativePrompt = QStringLiteral("blurry, low quality");
    item.aspectRatio = QStringLiteral("16:9");
    item.modelName = QStringLiteral("SDXL Base 1.0");
    item.timestamp = QDateTime::fromMSecsSinceEpoch(id);
    return item;
}

QCoro::Task<void> addGeneration(DatabaseService &library, qint64 id, const QString &projectId)
{
    LoraMap loras;
    loras.insert(QStringLiteral("detail"), LoraInfo{QStringLiteral("/l/d.safetensors"), 0.8});
    co_await library.insertGeneration(generation(id, projectId));
    // Named first: a braced temporary inside the co_await would be destroyed twice (GCC 12).
    const GenerationResultUpdate result{
        .bytes = imageBytes(id), .seed = id % 100000, .inferenceTimeMs = 2400, .activeLoras = loras};
    co_await library.updateGenerationResult(QString::number(id), result);
}

QCoro::Task<void> addProject(DatabaseService &library, const QString &id, qint64 updated)
{
    // Built in a local: GCC 12 destroys a brace-initialised temporary in a co_await
    // expression twice.
    const ProjectItem project{id, QStringLiteral("Project ") + id, false, QDateTime::fromMSecsSinceEpoch(updated),
                              QDateTime::fromMSecsSinceEpoch(updated)};
    co_await library.insertProject(project);
}

QCoro::Task<int> benchmark(QString folder)
{
    const double idleFloor = BenchSupport::idleFloorMs();
    DatabaseService library(folder);
    co_await library.init();
    QElapsedTimer clock;

    clock.start();
    qint64 nextId = 1700000000000;
    co_await addProject(library, QStringLiteral("big"), nextId);
    for (int i = 0; i < kBigProjectGenerations; ++i)
        co_await addGeneration(library, nextId++, QStringLiteral("big"));
    for (int p = 0; p < kSmallProjects; ++p) {
        const QString projectId = QStringLiteral("small-%1").arg(p);
        co_await addProject(library, projectId, nextId);
        for (int i = 0; i < kSmallProjectGenerations; ++i)
            co_await addGeneration(library, nextId++, projectId);
    }
    const qint64 fillMs = clock.elapsed();

    clock.restart();
    const QList<ProjectItem> projects = co_await library.getAllProjects();
    const double listMs = clock.nsecsElapsed() / 1e6;

    const double rssBefore = BenchSupport::residentKilobytes() / 1024.0;
    clock.restart();
    double stallMs = 0;
    QList<GenerationItem> items;
    {
        BenchSupport::LoopGapMeter stalls;
        stalls.start();
        items = co_await library.getGenerationsForProject(QStringLiteral("big"));
        stalls.stop();
        stallMs = stalls.longestMs();
    }
    const qint64 readMs = clock.elapsed();
    const double rssAfter = BenchSupport::residentKilobytes() / 1024.0;
    qint64 loaded = 0;
    for (const GenerationItem &item : items)
        loaded += item.imageBytes ? item.imageBytes->size() : 0;

    // The newest page, the fastest of three, and the rows made records against the program.
    double pageMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        clock.restart();
        const GenerationPage page = co_await library.getGenerationPage(QStringLiteral("big"), std::nullopt, kPageRows);
        pageMs = std::min(pageMs, clock.nsecsElapsed() / 1e6);
    }
    const auto [recordsMs, recordRows] = BenchSupport::recordsReadMs(library.db(), library.textForm(),
                                                                     QStringLiteral("big"), items.size());
    const BenchSupport::CliRead cli = BenchSupport::sqliteCliRead(library.databasePath(),
                                                                  BenchSupport::wholeProjectSql(QStringLiteral("big")));

    co_await addProject(library, QStringLiteral("pairs"), nextId);
    clock.restart();
    for (int i = 0; i < kPairs; ++i)
        co_await addGeneration(library, nextId++, QStringLiteral("pairs"));
    const qint64 pairsMs = clock.elapsed();

    std::printf("library_db: fill %d generations %lld ms; getAllProjects (%lld projects) %.2f ms; "
                "getGenerationsForProject (%lld items, %.0f MB media) %lld ms, longest loop stall %.1f ms; "
                "newest page of %d %.1f ms; %d rows to records %.1f ms (%.1f us a row), sqlite3 program %.1f ms "
                "(%.1f ms of it its start), records/sqlite3 %.2fx (%.2fx without its start); "
                "%d insertGeneration+"
                "updateGenerationResult pairs %lld ms (%.2f ms/pair); resident after big read %.0f MB "
                "(%.0f MB before)",
                kBigProjectGenerations + kSmallProjects * kSmallProjectGenerations, fillMs, qint64(projects.size()),
                listMs, qint64(items.size()), loaded / 1048576.0, readMs, stallMs, kPageRows, pageMs, recordRows,
                recordsMs, recordsMs * 1000.0 / std::max(1, recordRows), cli.ms, cli.startMs, recordsMs / cli.ms,
                recordsMs / std::max(0.1, cli.ms - cli.startMs), kPairs, pairsMs, double(pairsMs) / kPairs, rssAfter,
                rssBefore);
    BenchSupport::printFloorAndEndLine(idleFloor);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return BenchSupport::runLibraryBench(argc, argv, "library_db", kBigProjectGenerations, benchmark);
}
