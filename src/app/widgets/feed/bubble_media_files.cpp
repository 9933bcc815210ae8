// Whole-or-nothing writes and copies into the Downloads folder and media reads for the cloud save.
#include "widgets/feed/bubble_media_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "services/common/media_codec.h"

namespace BubbleMediaFiles {

namespace {
// Path and file helpers that share no state, so each can be called alone. One names the folder,
// one tests an id, two write a target and report through a QString that is empty on success, and
// one reads, reporting failure as nullopt. Copies move 1 MiB at a time, so their memory use
// doesn't grow with the file.
constexpr qint64 kChunk = 1024 * 1024;
}

QString downloadsFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return {};
    return QDir(home).filePath(QStringLiteral("Downloads"));
}

// Accepts 1 to 20 ASCII digits. Comparing with '0' and '9' keeps out digits of other scripts, and
// signs, dots and slashes fail too: "0042" passes, "-1" and "../7" don't.
bool isFileId(const QString &id)
{
    if (id.isEmpty() || id.size() > 20)
        return false;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString writeWhole(const QString &target, const QByteArray &bytes)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString copyWhole(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(kChunk);
        // An empty chunk alone doesn't prove a failure, so error() decides.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            const QString error = in.errorString();
            out.cancelWriting();
            return error;
        }
        if (out.write(chunk) != chunk.size()) {
            const QString error = out.errorString();
            out.cancelWriting();
            return error;
        }
    }
    // Until this commit the target is untouched. An empty source skips the loop and still ends
    // here, giving an empty target.
    if (!out.commit())
        return out.errorString();
    return {};
}

std::optional<QByteArray> readBase64(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so this check keeps a truncated file from
    // being encoded.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return MediaCodec::encodeBase64(bytes);
}

} // namespace BubbleMediaFiles
