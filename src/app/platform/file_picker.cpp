// The application side of the file-picker channel and capped reads of picked files.
#include "platform/file_picker.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroFuture>

#include "platform/method_channel.h"

namespace FilePicker {

QCoro::Task<PickOutcome> pickFilesChecked(QStringList extensions, bool allowMultiple)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("allowMultiple"), allowMultiple);
    arguments.insert(QStringLiteral("allowedExtensions"), extensions);
    arguments.insert(QStringLiteral("compressImages"), false);
    const ChannelReply reply = co_await MethodChannel::invoke(PlatformChannels::filePicker, PlatformChannels::pickFiles,
                                                              arguments);
    PickOutcome outcome;
    if (!reply.ok) {
        if (reply.errorCode == QLatin1String("MissingPlugin"))
            outcome.error = QStringLiteral("No file picker is available.");
        else
            outcome.error = reply.errorMessage.isEmpty() ? reply.errorCode : reply.errorMessage;
        if (outcome.error.isEmpty())
            outcome.error = QStringLiteral("The file picker failed.");
        co_return outcome;
    }
    for (const QVariant &entry : reply.value.toList()) {
        const QVariantMap map = entry.toMap();
        PickedFile file;
        file.path = map.value(QStringLiteral("path")).toString();
        file.name = map.value(QStringLiteral("name")).toString();
        file.size = map.value(QStringLiteral("size"), -1).toLongLong();
        if (file.name.isEmpty())
            file.name = QFileInfo(file.path).fileName();
        if (!file.path.isEmpty())
            outcome.files.append(file);
    }
    co_return outcome;
}

QCoro::Task<QList<PickedFile>> pickFiles(QStringList extensions, bool allowMultiple)
{
    PickOutcome outcome = co_await pickFilesChecked(std::move(extensions), allowMultiple);
    co_return std::move(outcome.files);
}

namespace {

// Picked files are read on workers of their own: a read that hangs (a file on a stalled
// network share) never holds a worker of the global pool, which Qt's painting shares.
QThreadPool &fileReaders()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

ReadOutcome readWhole(const QString &path, qint64 cap)
{
    ReadOutcome outcome;
    const QString name = QFileInfo(path).fileName();
    // Opened without blocking, so a named pipe or a device answers at once instead of
    // waiting for a writer; only a regular file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        outcome.error = QStringLiteral("Could not read %1: %2").arg(name, qt_error_string(errno));
        return outcome;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        outcome.error = QStringLiteral("Could not read %1: it is not a regular file.").arg(name);
        return outcome;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        outcome.error = QStringLiteral("Could not read %1: %2").arg(name, file.errorString());
        return outcome;
    }
    // The size is checked on the open file and the read never goes past the cap, so a
    // file that grows after the check is refused as well.
    if (file.size() > cap) {
        outcome.error = QStringLiteral("%1 is larger than %2 MB.").arg(name).arg(cap / (1024 * 1024));
        return outcome;
    }
    QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap) {
        outcome.error = QStringLiteral("%1 is larger than %2 MB.").arg(name).arg(cap / (1024 * 1024));
        return outcome;
    }
    if (file.error() != QFileDevice::NoError) {
        outcome.error = QStringLiteral("Could not read %1: %2").arg(name, file.errorString());
        return outcome;
    }
    if (bytes.isNull())
        bytes = QByteArray("");
    outcome.bytes = std::move(bytes);
    return outcome;
}

} // namespace

QCoro::Task<ReadOutcome> readCapped(QString path, qint64 cap)
{
    co_return co_await QtConcurrent::run(&fileReaders(), &readWhole, path, cap);
}

} // namespace FilePicker
