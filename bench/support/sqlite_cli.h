// The yardstick for the studio's reads of its library: the sqlite3 command-line program
// reading the same rows of the same file, and the studio's own rows-to-records step timed alone.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>

#include "services/library/generation_rows.h"
#include "services/library/sqlite_rows.h"

namespace BenchSupport {

// The fastest of `runs` runs of `sqlite3 -readonly <file> <sql>` with its output thrown
// away, and the fastest of as many runs of a statement that reads nothing (the program's
// own start); milliseconds, -1 when the program is not there.
struct CliRead
{
    double ms = -1;
    double startMs = -1;
};

inline double fastestCliRun(const QString &file, const QString &sql, int runs)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        cli.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
        if (!cli.waitForStarted(5000) || !cli.waitForFinished(60000) || cli.exitCode() != 0)
            return -1;
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

inline CliRead sqliteCliRead(const QString &file, const QString &sql, int runs = 3)
{
    CliRead read;
    read.ms = fastestCliRun(file, sql, runs);
    read.startMs = fastestCliRun(file, QStringLiteral("SELECT 1"), runs);
    return read;
}

// The statement the library reads a whole project with, spelt out for the program.
inline QString wholeProjectSql(const QString &projectId)
{
    return QStringLiteral("SELECT %1, rowid FROM generations WHERE project_id = '%2' ORDER BY timestamp, rowid")
        .arg(GenerationRows::selectColumns(), projectId);
}

// The studio's rows-to-records step alone, over the library's own connection: the statement
// the library reads a whole project with, through the library's own row reader (SQLite's
// statement API, the library's text form), each row made a record as the library makes it;
// the fastest of `runs`, in milliseconds, and the rows read. Room for `expected` records is
// made first, as the library makes it.
inline std::pair<double, int> recordsReadMs(const QSqlDatabase &db, GenerationRows::TextForm form,
                                            const QString &projectId, qsizetype expected, int runs = 3)
{
    double best = std::numeric_limits<double>::max();
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        SqliteRows read(
            db,
            QStringLiteral("SELECT %1, rowid FROM generations WHERE project_id = ? ORDER BY timestamp, rowid")
                .arg(GenerationRows::selectColumns()),
            {projectId});
        GenerationRows::Reader reader(projectId, form);
        QList<GenerationItem> items;
        items.reserve(expected);
        while (read.next())
            reader.readInto(items.emplace_back(), read);
        best = std::min(best, clock.nsecsElapsed() / 1e6);
        rows = int(items.size());
    }
    return {best, rows};
}

} // namespace BenchSupport
