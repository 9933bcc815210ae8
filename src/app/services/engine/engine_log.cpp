/*
 * Keeps one log per launch plus the one before it: _openLog() moves the files along and returns a
 * path, and the caller opens that file itself and passes it to writeLine().
 */
#include "services/engine/engine_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>

namespace EngineLog {

std::optional<QString> _openLog(const QString &directory, QString *error)
{
    QDir dir(directory);
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(directory);
        return std::nullopt;
    }
    const QString current = dir.filePath(QStringLiteral("engine.log"));
    const QString previous = dir.filePath(QStringLiteral("engine.prev.log"));
    if (QFile::exists(current)) {
        // The older file goes first, because QFile::rename() does not overwrite an existing
        // target.
        QFile::remove(previous);
        QFile::rename(current, previous);
    }
    return current;
}

QString timestamp()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The microseconds beyond the whole millisecond, padded to three digits: 1234007 µs gives the
    // millisecond part 234 and then "007".
    const int extra = int(micros % 1000);
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

void writeLine(QFile &file, const QString &line)
{
    file.write(line.toUtf8());
    file.write("\n");
    file.flush();
}

} // namespace EngineLog
