#pragma once

#include <QString>

#include <optional>

class QFile;

// The engine's log files: "engine.log" for the current launch and "engine.prev.log"
// for the one before, in the folder given (the studio's is AppSupportDirectory::logsPath()).
namespace EngineLog {

// Creates the folder with its parents and turns an existing "engine.log" into
// "engine.prev.log" (a failed rename is ignored). The path of the new "engine.log",
// or none with `error` set when the folder cannot be created.
std::optional<QString> _openLog(const QString &directory, QString *error);

// Local date and time, ISO 8601 with milliseconds (and microseconds when not zero),
// without a zone: "2026-03-01T14:05:09.123" or "2026-03-01T14:05:09.123456".
QString timestamp();

// Writes one line and flushes it, so the log is complete even if the studio dies.
void writeLine(QFile &file, const QString &line);

} // namespace EngineLog
