// Opening a large library and reading it whole: a temporary library of one project of N
// finished pictures (the first argument, 20,000 by default; each a small file in the media
// folder, so the size is quick to make) and 100 projects of 10, written in one transaction.
// Times DatabaseService::init() on it again and again, as the studio opens its library at
// start-up, with the longest stall of the event loop meanwhile (the worst gap of a 1 ms
// timer), the library's rows-to-records read of the big project against the sqlite3
// program reading the same rows of the file, start-up's look for generations still marked
// generating (through their index, against a read of every row), and the listing of a history of 10,000
// projects (another library) with its longest stall. Prints one line of figures.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "services/library/database_service.h"

#include "support/folder_bench.h"
#include "support/bench_support.h"
#include "support/library_fill.h"
#include "support/sqlite_cli.h"

namespace {
int kBigProjectGenerations = 20000;
constexpr int kSmallProjects = 100;
constexpr int kSmallProjectGenerations = 10;
constexpr int kOpenings = 7;
constexpr int kHistoryProjects = 10000;

// A history of many projects without generations, in one transaction.
void fillProjects(DatabaseService &library, int count)
{
    QSqlDatabase db = library.db();
    db.transaction();
    QSqlQuery project(db);
    project.prepare(QStringLiteral("INSERT INTO projects (id, title, is_pinned, created_at, updated_at) "
                                   "VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        project.addBindValue(QString::number(1600000000000LL + i));
        project.addBindValue(QStringLiteral("Lighthouses at dusk, take %1").arg(i));
        project.addBindValue(i % 97 == 0 ? 1 : 0);
        project.addBindValue(1600000000000LL + i);
        project.addBindValue(1600000000000LL + i * 7 % count);
        BenchSupport::execFill(project);
    }
    db.commit();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QCoro::Task<int> benchmark(QString folder)
{
    const double idleFloor = BenchSupport::idleFloorMs();
    {
        DatabaseService library(folder);
        co_await library.init();
        // A JPEG signature and filler: opening never reads the files, only lists them.
        BenchSupport::fillLibrary(library, QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(2044, 'x'), kSmallProjects,
                                  kSmallProjectGenerations, kBigProjectGenerations, 50);
    }
    const qint64 fileBytes = QFileInfo(QDir(folder).filePath(QStringLiteral("velmora.db"))).size();

    std::vector<double> openMs;
    std::vector<double> stallMs;
    std::vector<double> stallCpuMs;
    for (int i = 0; i < kOpenings; ++i) {
        DatabaseService library(folder);
        BenchSupport::LoopGapMeter stalls;
        stalls.start();
        QElapsedTimer clock;
        clock.start();
        co_await library.init();
        openMs.push_back(clock.nsecsElapsed() / 1e6);
        stalls.stop();
        stallMs.push_back(stalls.longestMs());
        stallCpuMs.push_back(stalls.longestCpuMs());
    }

    DatabaseService library(folder);
    co_await library.init();
    const auto [recordsMs, recordRows] = BenchSupport::recordsReadMs(library.db(), library.textForm(),
                                                                     QStringLiteral("big"), kBigProjectGenerations);
    const BenchSupport::CliRead cli = BenchSupport::sqliteCliRead(library.databasePath(),
                                                                  BenchSupport::wholeProjectSql(QStringLiteral("big")));

    // Start-up's look for generations still marked generating (none here), through their
    // index, against the same look without an index, which reads every row.
    double unfinishedMs = 1e9;
    double scanMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const auto unfinished = co_await library.getUnfinishedGenerations();
        unfinishedMs = std::min(unfinishedMs, clock.nsecsElapsed() / 1e6);
        clock.restart();
        QSqlQuery scan(library.db());
        scan.prepare(QStringLiteral("SELECT id, model_name FROM generations NOT INDEXED WHERE status = ?"));
        scan.addBindValue(QStringLiteral("generating"));
        if (!scan.exec())
            throw std::runtime_error("the look without an index failed");
        while (scan.next()) {
        }
        scanMs = std::min(scanMs, clock.nsecsElapsed() / 1e6);
    }

    // The projects of a long history, listed as the side panel lists them.
    QTemporaryDir historyFolder;
    DatabaseService history(historyFolder.path());
    co_await history.init();
    fillProjects(history, kHistoryProjects);
    std::vector<double> listMs;
    double listStall = 0;
    for (int i = 0; i < 5; ++i) {
        BenchSupport::LoopGapMeter stalls;
        stalls.start();
        QElapsedTimer clock;
        clock.start();
        const QList<ProjectItem> projects = co_await history.getAllProjects();
        listMs.push_back(clock.nsecsElapsed() / 1e6);
        stalls.stop();
        listStall = std::max(listStall, stalls.longestMs());
    }

    std::printf("library_open: %d pictures (%.1f MB file); opening %d times: median %.1f ms (%.1f–%.1f), "
                "longest loop stall median %.1f ms, worst %.1f ms (loop's CPU %.1f ms); "
                "%d rows to records %.1f ms (%.2f us a row), sqlite3 program %.1f ms (%.1f ms of it its start), "
                "records/sqlite3 %.2fx (%.2fx without its start); "
                "unfinished generations looked up in %.2f ms (every row read: %.2f ms); "
                "getAllProjects of %d projects median %.1f ms, longest loop stall %.1f ms",
                kBigProjectGenerations + kSmallProjects * kSmallProjectGenerations, fileBytes / 1048576.0, kOpenings,
                median(openMs), *std::min_element(openMs.begin(), openMs.end()),
                *std::max_element(openMs.begin(), openMs.end()), median(stallMs),
                *std::max_element(stallMs.begin(), stallMs.end()),
                *std::max_element(stallCpuMs.begin(), stallCpuMs.end()), recordRows, recordsMs,
                recordsMs * 1000.0 / std::max(1, recordRows), cli.ms, cli.startMs, recordsMs / cli.ms,
                recordsMs / std::max(0.1, cli.ms - cli.startMs), unfinishedMs, scanMs, kHistoryProjects, median(listMs),
                listStall);
    BenchSupport::printFloorAndEndLine(idleFloor);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return BenchSupport::runLibraryBench(argc, argv, "library_open", kBigProjectGenerations, benchmark);
}
