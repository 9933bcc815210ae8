/*
 * Measures free space by running a df-like program asynchronously and parsing its output. query()
 * waits for the start, then for the end, and passes the output to parseDfOutput() only after a
 * normal exit with code 0. Each wait gets the full timeout, so a call can last longer than one
 * timeout.
 */
#include "services/common/disk_space.h"

#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <QCoro/QCoroProcess>

#include "services/common/process_start.h"

namespace DiskSpace {

// For a last line "/dev/sda1 1000 400 600 40% /", field 3 is 600 and the result 614400 bytes.
std::optional<qint64> parseDfOutput(const QString &output)
{
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return std::nullopt;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList fields = lines.last().trimmed().split(whitespace, Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(fields.at(3)).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 blocks = fields.at(3).toLongLong(&ok, 10);
    // Checked before multiplying, since a signed overflow would be undefined behaviour.
    if (!ok || blocks > std::numeric_limits<qint64>::max() / 1024)
        return std::nullopt;
    return blocks * 1024;
}

// The strings are taken by value because the coroutine outlives the call expression; `error` must
// stay valid until the task ends.
QCoro::Task<std::optional<qint64>> query(QString program, QString path, std::chrono::milliseconds timeout,
                                         QString *error)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({QStringLiteral("-k"), path});
    process->start();
    if (!co_await ProcessStart::waitStarted(process.get(), timeout)) {
        if (error)
            *error = process->errorString();
        co_return std::nullopt;
    }
    if (!co_await qCoro(process.get()).waitForFinished(timeout)) {
        process->kill();
        // Lets the killed process end before its QProcess is destroyed, blocking this thread for
        // at most a second.
        process->waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return std::nullopt;
    co_return parseDfOutput(QString::fromLocal8Bit(process->readAllStandardOutput()));
}

} // namespace DiskSpace
