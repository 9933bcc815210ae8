#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

// Makes a JPEG of a video's first frame with the ffmpeg command-line tool, as an
// awaited child process: the event loop keeps running while ffmpeg works, and a
// tool that hangs is killed after the time-out. Failures are not reported; the
// caller looks for the thumbnail file.
class VideoThumbnailer
{
public:
    // Found through the search path by default.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Runs: ffmpeg -y -i <video> -ss 00:00:00 -vframes 1 <thumbnail>. True when the
    // tool ran to its end (whatever its exit code), false when it could not start
    // or was killed.
    QCoro::Task<bool> makeThumbnail(QString videoPath, QString thumbnailPath) const;

private:
    QString m_program = QStringLiteral("ffmpeg");
    std::chrono::milliseconds m_timeout = std::chrono::seconds(30);
};
