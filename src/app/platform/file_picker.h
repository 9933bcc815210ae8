#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The application side of the host's file-picker channel, and reading a picked file
// whole up to a cap.
namespace FilePicker {

struct PickedFile
{
    QString path;
    QString name;
    qint64 size = -1;
};

// Opens the host's file panel filtered to `extensions` (without dots); empty when the
// user cancelled or no picker is installed.
QCoro::Task<QList<PickedFile>> pickFiles(QStringList extensions, bool allowMultiple = false);

struct PickOutcome
{
    QList<PickedFile> files; // empty when the user cancelled
    // Empty unless the picker failed; then a sentence for the user.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// pickFiles, telling a failed or missing picker apart from a cancelled one.
QCoro::Task<PickOutcome> pickFilesChecked(QStringList extensions, bool allowMultiple = false);

// The caps for files the user picks: pictures and voice clips, videos.
inline constexpr qint64 pictureCap = 50LL * 1024 * 1024;
inline constexpr qint64 audioCap = 50LL * 1024 * 1024;
inline constexpr qint64 videoCap = 500LL * 1024 * 1024;

struct ReadOutcome
{
    QByteArray bytes;
    // Empty on success; otherwise a finished sentence for the user.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads the file whole on a worker thread (of a pool apart from the global one) when it is
// at most `cap` bytes; a larger file gives "<name> is larger than <n> MB." and no bytes,
// anything but a regular file (a named pipe, a folder) "Could not read <name>: it is not a
// regular file." at once.
QCoro::Task<ReadOutcome> readCapped(QString path, qint64 cap);

} // namespace FilePicker
