#include "services/common/process_start.h"

#include <QPointer>
#include <QProcess>

#include <QCoro/QCoroSignal>

namespace ProcessStart {

namespace {
// Fires once when the process either started or failed to start. (QProcess's
// stateChanged carries a private argument and cannot be awaited cleanly.)
class StartWatch : public QObject
{
    Q_OBJECT
public:
    explicit StartWatch(QProcess *process)
    {
        connect(process, &QProcess::started, this, &StartWatch::settled);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                emit settled();
        });
    }

signals:
    void settled();
};
} // namespace

QCoro::Task<bool> waitStarted(QProcess *process, std::chrono::milliseconds timeout)
{
    QPointer<QProcess> guard(process);
    if (guard && guard->state() == QProcess::Starting) {
        StartWatch watch(guard.data());
        co_await qCoro(&watch, &StartWatch::settled, timeout);
    }
    if (!guard)
        co_return false;
    if (guard->state() == QProcess::Running)
        co_return true;
    co_return guard->state() == QProcess::NotRunning && guard->error() != QProcess::FailedToStart;
}

} // namespace ProcessStart

#include "process_start.moc"
