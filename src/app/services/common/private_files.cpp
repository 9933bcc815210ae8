/*
 * Creates folders and files closed to group and others by passing the mode to the creating system
 * call, so wider permissions never exist in between, and narrows those that already exist.
 */
#include "services/common/private_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

bool makeFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (!folder.exists()) {
        const QString parent = folder.absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        errno = 0;
        // EEXIST passes because the folder may have appeared since the check above; the stat below
        // decides whether it is one.
        if (::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const QByteArray name = QFile::encodeName(folder.absoluteFilePath());
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // A folder made by an earlier version (0755) is narrowed.
    if ((status.st_mode & 077) != 0)
        ::chmod(name.constData(), status.st_mode & 0700);
    return true;
}

bool makeFile(const QString &path)
{
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // O_EXCL refuses any existing path, which counts as success here.
    return errno == EEXIST;
}

void narrow(const QString &path)
{
    const QFileInfo file(path);
    // chmod follows symbolic links, so a link is skipped to leave its target's mode alone.
    if (!file.exists() || file.isSymLink())
        return;
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

} // namespace PrivateFiles
