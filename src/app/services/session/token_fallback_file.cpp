/*
 * Keeps one token per file in a private folder under the home directory, encoded as Base64. A
 * caller gets the path from filePath, which also creates the folder, and hands it to read, write
 * or remove. Writing goes through a temporary file that is renamed over the old one, so a reader
 * meets either the old token or the new one, not half of it.
 */
#include "services/session/token_fallback_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TokenFallbackFile {

namespace {
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// mkdir -p with mode 700 for every folder it creates; existing folders are left as they are.
bool makeFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    // Parents come first: if only the home folder exists, ".config" is made before "velmora". The
    // root is its own parent, which ends the recursion.
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makeFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    // Another process may have made the folder since the check above; that counts as success.
    return errno == EEXIST && QFileInfo(path).isDir();
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // write may take fewer bytes than asked: after 60 of 100 the next round sends the
        // remaining 40.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}
} // namespace

std::optional<QString> folderPath()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(home + QStringLiteral("/.config/velmora"));
}

std::optional<QString> filePath(const QString &key)
{
    // A separator could lead out of the folder, and a null character would cut the name short in
    // system calls.
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) || key.contains(QChar(0)))
        return std::nullopt;
    const auto folder = folderPath();
    if (!folder || !makeFolder(*folder))
        return std::nullopt;
    return *folder + QStringLiteral("/.") + key + QStringLiteral(".session");
}

std::optional<QString> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll().trimmed();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding
                                                                  | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // chunk.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return token;
}

bool write(const QString &path, const QString &token, QString *error)
{
    QByteArray temporary = QFile::encodeName(path) + QByteArrayLiteral(".XXXXXX");
    // mkstemp creates the file with mode 600: it is never readable by others.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText();
        return false;
    }
    const QByteArray content = token.toUtf8().toBase64();
    // Stops at the first failing step, so errno still belongs to it. The sync puts the content on
    // disk before the rename makes it visible.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    // Taken before close, which may overwrite errno.
    QString reason = ok ? QString() : errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errnoText();
    }
    // Both names are in the same folder, so the rename replaces the file in one step.
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        reason = errnoText();
    }
    if (!ok) {
        ::unlink(temporary.constData());
        if (error)
            *error = reason;
    }
    return ok;
}

void remove(const QString &path)
{
    QFile::remove(path);
}

} // namespace TokenFallbackFile
