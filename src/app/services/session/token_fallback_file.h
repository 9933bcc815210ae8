#pragma once

#include <QString>

#include <optional>

// The per-token files the token store falls back to when the OS keychain fails:
// "<home>/.config/velmora/.<key>.session", holding the token's UTF-8 bytes in Base64.
// The folder is made with mode 700 and every file is written with mode 600 from the
// moment it exists. Without HOME or USERPROFILE there is no such file at all.
namespace TokenFallbackFile {

// The folder, from HOME, else USERPROFILE; std::nullopt when neither is set.
std::optional<QString> folderPath();

// The key's file, creating the folder (and missing parents) when needed;
// std::nullopt when there is no home, the folder cannot be made or the key is not
// a plain file name.
std::optional<QString> filePath(const QString &key);

// The decoded token; std::nullopt when the file is missing, unreadable or not
// valid Base64 of UTF-8 text.
std::optional<QString> read(const QString &path);

// Replaces the file's content through a private temporary file; false and a
// reason in *error when it cannot be written.
bool write(const QString &path, const QString &token, QString *error);

// Deletes the file when it exists; failures are ignored.
void remove(const QString &path);

} // namespace TokenFallbackFile
