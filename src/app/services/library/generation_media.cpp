/*
 * Finds and reads a generation's media, with bytes held in the record going before its file; the
 * blocking and the awaitable reader share one file read and differ in the thread that runs it.
 */
#include "services/library/generation_media.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace GenerationMedia {

namespace {
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, not nullopt.
    return file.readAll();
}
} // namespace

bool hasImage(const GenerationItem &item)
{
    return item.imageBytes.has_value() || item.imageFile.has_value();
}

std::optional<StoredMediaFile> locate(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return std::nullopt;
    return StoredMediaFile{path, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

std::optional<QByteArray> imageNow(const GenerationItem &item)
{
    // Tests presence, not size: held but empty bytes still win over the file.
    if (item.imageBytes)
        return item.imageBytes;
    if (item.imageFile)
        return readFile(item.imageFile->path);
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> image(const GenerationItem &item)
{
    // With neither bytes nor file this returns nullopt, and no worker starts.
    if (item.imageBytes || !item.imageFile)
        co_return item.imageBytes;
    // The worker owns its copy of the path; the record may change while it reads.
    const QString path = item.imageFile->path;
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path] { return readFile(path); });
    // `item` is a reference and is not touched after this suspension.
    co_return co_await reading;
}

} // namespace GenerationMedia
