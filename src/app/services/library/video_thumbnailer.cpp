#include "services/library/video_thumbnailer.h"

#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <sys/stat.h>

namespace VideoThumbnailerDetail {
// One public signal for the end of the child, however it ends: QProcess reports a
// failed start only through errorOccurred, and its stateChanged is a private signal
// that cannot be awaited cleanly.
class ProcessEnd : public QObject
{
    Q_OBJECT
public:
    explicit ProcessEnd(QProcess *process)
    {
        connect(process, &QProcess::finished, this, &ProcessEnd::end);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end();
        });
    }
    bool hasEnded() const { return m_ended; }

signals:
    void ended();

private:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        emit ended();
    }
    bool m_ended = false;
};
} // namespace VideoThumbnailerDetail

QCoro::Task<bool> VideoThumbnailer::makeThumbnail(QString videoPath, QString thumbnailPath) const
{
    QProcess process;
    // ffmpeg reads commands from stdin and writes its log to stderr: give it
    // neither a pipe to wait on nor a pipe to fill.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The thumbnail is made in the library's folder: its user's alone from its creation.
    process.setChildProcessModifier([] { ::umask(077); });
    VideoThumbnailerDetail::ProcessEnd end(&process);

    bool killed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&process, &killed] {
        killed = true;
        process.kill(); // finished follows once the child is reaped
    });

    process.start(m_program,
                  {QStringLiteral("-y"), QStringLiteral("-i"), videoPath, QStringLiteral("-ss"),
                   QStringLiteral("00:00:00"), QStringLiteral("-vframes"), QStringLiteral("1"), thumbnailPath});
    deadline.start(m_timeout);
    if (!end.hasEnded())
        co_await qCoro(&end, &VideoThumbnailerDetail::ProcessEnd::ended);
    deadline.stop();
    co_return !killed && process.error() != QProcess::FailedToStart;
}

#include "video_thumbnailer.moc"
