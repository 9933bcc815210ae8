#include "video_thumbnailer.h"

#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

QCoro::Task<bool> VideoThumbnailer::makeThumbnail(QString videoPath, QString thumbnailPath) const
{
    QProcess process;
    // ffmpeg reads commands from stdin and writes its log to stderr: give it
    // neither a pipe to wait on nor a pipe to fill.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    bool killed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&process, &killed] {
        killed = true;
        process.kill();
    });

    process.start(m_program, {QStringLiteral("-y"), QStringLiteral("-i"), videoPath,
                              QStringLiteral("-ss"), QStringLiteral("00:00:00"),
                              QStringLiteral("-vframes"), QStringLiteral("1"), thumbnailPath});
    deadline.start(m_timeout);
    // A program that cannot start goes back to NotRunning as well (with FailedToStart).
    while (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::stateChanged);
    deadline.stop();
    co_return !killed && process.error() != QProcess::FailedToStart;
}
