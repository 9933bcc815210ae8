/*
 * Waits for a process to leave its starting state without blocking the thread, and tells whether
 * it started.
 */
#include "process_start.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>

#include <QCoro/QCoroSignal>

namespace ProcessStart {

QCoro::Task<bool> waitStarted(QProcess *process, std::chrono::milliseconds timeout)
{
    QPointer<QProcess> guard(process);
    const QDeadlineTimer deadline(timeout);
    // One deadline covers the whole wait, however many state changes wake it.
    while (guard && guard->state() == QProcess::Starting && !deadline.hasExpired()) {
        co_await qCoro(guard.data(), &QProcess::stateChanged,
                       std::chrono::milliseconds(deadline.remainingTime()));
    }
    if (!guard)
        co_return false;
    if (guard->state() == QProcess::Running)
        co_return true;
    // A process that started and already ended counts as started.
    co_return guard->state() == QProcess::NotRunning && guard->error() != QProcess::FailedToStart;
}

} // namespace ProcessStart
