// Deleting a big project: a temporary library of one project of N finished pictures (the first
// argument, 20,000 by default; each a small file in the media folder) and 100 projects of 10,
// written in one transaction. Times DatabaseService::deleteProject() on it (its files, then its
// rows and the project), with the longest stall of the event loop meanwhile (the worst gap of a
// 1 ms timer) and the loop's CPU time in it, against the same rows and files removed in one piece
// on the loop, in one transaction (the statements and file removals of a delete done whole), on a
// second library of the same fill. Prints one line of figures.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "services/library/database_service.h"

#include "support/bench_support.h"
#include "support/folder_bench.h"
#include "support/library_fill.h"

namespace {
int kBigProjectGenerations = 20000;
constexpr int kSmallProjects = 100;
constexpr int kSmallProjectGenerations = 10;

int filesIn(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

// The project's rows and files removed in one piece, in one transaction, as a delete done whole.
void deleteWhole(DatabaseService &library, const QString &projectId)
{
    QSqlDatabase db = library.db();
    db.transaction();
    QSqlQuery paths(db);
    paths.prepare(QStringLiteral("SELECT image_path FROM generations WHERE project_id = ? ORDER BY timestamp ASC"));
    paths.addBindValue(projectId);
    BenchSupport::execFill(paths);
    while (paths.next())
        QFile::remove(paths.value(0).toString());
    QSqlQuery rows(db);
    rows.prepare(QStringLiteral("DELETE FROM generations WHERE project_id = ?"));
    rows.addBindValue(projectId);
    BenchSupport::execFill(rows);
    QSqlQuery project(db);
    project.prepare(QStringLiteral("DELETE FROM projects WHERE id = ?"));
    project.addBindValue(projectId);
    BenchSupport::execFill(project);
    db.commit();
}

QCoro::Task<int> benchmark(QString folder)
{
    const double idleFloor = BenchSupport::idleFloorMs();
    const QString whole = QDir(folder).filePath(QStringLiteral("whole"));
    const QString sliced = QDir(folder).filePath(QStringLiteral("sliced"));

    DatabaseService before(whole);
    co_await before.init();
    BenchSupport::fillLibrary(before, QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(2044, 'x'), kSmallProjects,
                              kSmallProjectGenerations, kBigProjectGenerations);
    double wholeMs = 0;
    double wholeStall = 0;
    {
        BenchSupport::LoopGapMeter stalls;
        stalls.start();
        QElapsedTimer clock;
        clock.start();
        deleteWhole(before, QStringLiteral("big"));
        wholeMs = clock.nsecsElapsed() / 1e6;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        stalls.stop();
        wholeStall = stalls.longestMs();
    }
    const int wholeLeft = filesIn(before.mediaFolder());

    DatabaseService library(sliced);
    co_await library.init();
    BenchSupport::fillLibrary(library, QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(2044, 'x'), kSmallProjects,
                              kSmallProjectGenerations, kBigProjectGenerations);
    BenchSupport::LoopGapMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    co_await library.deleteProject(QStringLiteral("big"));
    const double deleteMs = clock.nsecsElapsed() / 1e6;
    // A turn for the meter, so the gap that ends with the call is counted.
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    stalls.stop();
    const int left = filesIn(library.mediaFolder());
    QSqlQuery rows(library.db());
    rows.exec(QStringLiteral("SELECT count(*) FROM generations WHERE project_id = 'big'"));
    const int rowsLeft = rows.next() ? rows.value(0).toInt() : -1;

    std::printf("project_delete: %d of %d pictures; in one piece on the loop %.1f ms (longest loop stall %.1f ms, "
                "%d files left); deleteProject %.1f ms, longest loop stall %.1f ms (loop's CPU %.1f ms), "
                "%d files and %d of its rows left",
                kBigProjectGenerations, kBigProjectGenerations + kSmallProjects * kSmallProjectGenerations, wholeMs,
                wholeStall, wholeLeft, deleteMs, stalls.longestMs(), stalls.longestCpuMs(), left, rowsLeft);
    BenchSupport::printFloorAndEndLine(idleFloor);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return BenchSupport::runLibraryBench(argc, argv, "project_delete", kBigProjectGenerations, benchmark);
}
