// The file work behind a result bubble's Downloads saves and cloud save, safe to run off the UI loop.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Each function touches only its arguments and the files they name, so it may run on a
// worker thread. Files for the user are written whole or not at all: the bytes go to a
// temporary file in the target's folder, which then replaces the target in one rename.
namespace BubbleMediaFiles {

// "$HOME/Downloads" (not created when missing), or empty when HOME is not set.
QString downloadsFolder();

// Whether `id` may name a file: a decimal generation id.
bool isFileId(const QString &id);

// Writes `bytes` as the file `target`, replacing one of that name. Empty on success,
// else the file system's reason.
QString writeWhole(const QString &target, const QByteArray &bytes);

// Copies the file `source` to `target` the same way.
QString copyWhole(const QString &source, const QString &target);

// The whole file as Base64 text; none when it is missing or cannot be read.
std::optional<QByteArray> readBase64(const QString &path);

} // namespace BubbleMediaFiles
