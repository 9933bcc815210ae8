#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

// Free space of a volume through the system command `df -k`.
namespace DiskSpace {

// Free bytes from df's output: the fourth field (available 1024-byte blocks) of the
// last of at least two lines, times 1024. None for any other shape.
std::optional<qint64> parseDfOutput(const QString &output);

// Runs `program -k path` without a shell. None when it fails, prints something else
// or does not finish in time; `error` tells why it could not run at all.
QCoro::Task<std::optional<qint64>> query(QString program, QString path, std::chrono::milliseconds timeout,
                                         QString *error);

} // namespace DiskSpace
