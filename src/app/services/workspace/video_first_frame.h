#pragma once

// The first frame of a driving video as a JPEG, made by ffmpeg in a private temporary
// folder.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class VideoFirstFrame
{
public:
    struct Options
    {
        // Found through the search path.
        QString program = QStringLiteral("ffmpeg");
        // After this the tool is killed and there is no frame.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
        // Where the private folder is made; the system's temporary folder when empty.
        QString tempRoot;
    };

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Best effort: writes the bytes to a private folder (mode 700), lets ffmpeg take the
    // first frame and reads it back. None on any failure; the folder and both files are
    // gone when the task ends, however it ends.
    QCoro::Task<std::optional<QByteArray>> extract(QByteArray videoBytes) const;

private:
    Options m_options;
};
