// Reading a generation's media when it is needed, from the record or from its library file.
#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "models/generation_item.h"

// A record read from the library holds no media bytes, only where they are
// (GenerationItem::imageFile); a fresh record may hold them (imageBytes). These
// readers give the bytes either way.
namespace GenerationMedia {

// The record holds its bytes or names a file for them.
bool hasImage(const GenerationItem &item);
// The file found for `path`, or none when there is no such file. Safe on a worker.
std::optional<StoredMediaFile> locate(const QString &path);
// The bytes: imageBytes when held, else the whole of imageFile; none when neither
// (or the file went away). Reads on the calling thread: call it on a worker.
std::optional<QByteArray> imageNow(const GenerationItem &item);
// The same, with the file read on a worker thread while the loop goes on.
QCoro::Task<std::optional<QByteArray>> image(const GenerationItem &item);

} // namespace GenerationMedia
