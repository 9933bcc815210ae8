// The model store's files: the pending-downloads marker, target paths inside a model
// folder, the bytes already on disk, and the engine's links to two models.
#include "services/downloads/model_download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCoro/QCoroFuture>

#include <unistd.h>

#include "services/common/diagnostics.h"

namespace {
constexpr char modelStoreFilesTag[] = "ModelDownloadService";

// The deepest folder of `path` (or `path` itself) that exists; a link counts even when
// it leads nowhere.
QString deepestExisting(QString path)
{
    while (!path.isEmpty() && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}
} // namespace

QString ModelDownloadService::markerPath() const
{
    return QDir(getModelsBaseDirectory()).filePath(QStringLiteral(".pending_downloads.json"));
}

QStringList ModelDownloadService::readMarker() const
{
    QFile file(markerPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList ids;
    for (const QJsonValue &value : document.array()) {
        if (value.isString()) {
            ids.append(value.toString());
        } else {
            const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            ids.append(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
        }
    }
    return ids;
}

QCoro::Task<QStringList> ModelDownloadService::pendingDownloads()
{
    co_return readMarker();
}

QCoro::Task<QString> ModelDownloadService::replaceFile(QString path, QByteArray content)
{
    QFuture<QString> written = QtConcurrent::run([path, content] {
        // Written beside it and renamed over it: readers see the old file or the new one,
        // never a part. No sync: right after a model's gigabytes, a sync waits for all of them.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        if (!file.open() || file.write(content) != content.size() || !file.flush())
            return file.errorString();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        file.close();
        if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        file.setAutoRemove(false);
        return QString();
    });
    co_return co_await written;
}

QCoro::Task<void> ModelDownloadService::_setPending(QString modelId, bool pending)
{
    // One update at a time: each waits for the one before it to have written its file,
    // then reads, changes and writes the marker, so that two jobs that start or end
    // together never lose each other's change.
    QPointer<ModelDownloadService> self(this);
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    const auto endTurn = qScopeGuard([turn] { turn->finish(); });
    QFuture<void> previous = m_markerTurn;
    m_markerTurn = turn->future();
    if (!previous.isFinished())
        co_await previous;
    if (!self)
        co_return;

    QStringList ids = readMarker();
    ids.removeDuplicates();
    if (pending) {
        if (ids.contains(modelId))
            co_return;
        ids.append(modelId);
    } else {
        if (!ids.contains(modelId))
            co_return;
        ids.removeAll(modelId);
    }
    const QString path = markerPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written to a temporary file and renamed over the old one: a crash never leaves a
    // half-written marker.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
    const QString error = co_await replaceFile(path, json);
    if (!error.isEmpty())
        Diagnostics::log(modelStoreFilesTag, QStringLiteral("Could not update pending downloads: ") + error);
    co_return;
}

QString ModelDownloadService::safeTarget(const QString &modelFolder, const QString &fileName)
{
    const auto refuse = [&fileName] {
        return Fatal(QStringLiteral("Refusing to write \"%1\" outside the model folder.").arg(fileName));
    };
    QString relative = fileName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    relative = QDir::cleanPath(relative);
    const QString folder = QDir::cleanPath(QFileInfo(modelFolder).absoluteFilePath());
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || !joined.startsWith(folder + QLatin1Char('/')))
        throw refuse();

    // A folder link inside the model folder must not lead the file out of it.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (!realFolder.isEmpty()) {
        const QString existing = deepestExisting(QFileInfo(joined).path());
        const QString realExisting = QFileInfo(existing).canonicalFilePath();
        if (realExisting.isEmpty()
            || (realExisting != realFolder && !realExisting.startsWith(realFolder + QLatin1Char('/'))))
            throw refuse();
    }
    return joined;
}

qint64 ModelDownloadService::_bytesOnDisk(const QList<QVariantMap> &files, const QHash<QString, QString> &targets)
{
    qint64 total = 0;
    for (const QVariantMap &entry : files) {
        const qint64 size = entry.value(QStringLiteral("size")).toLongLong();
        const QString target = targets.value(entry.value(QStringLiteral("filename")).toString());
        if (target.isEmpty())
            continue;
        const QFileInfo complete(target);
        if (complete.isFile() && complete.size() == size) {
            total += size;
            continue;
        }
        const QFileInfo partial(target + QStringLiteral(".part"));
        if (partial.isFile())
            total += std::min(partial.size(), size);
    }
    return total;
}

bool ModelDownloadService::mayWriteEngineLink(const QString &place) const
{
    // The engine's fixed model folders are never created here, and only written to when
    // they are this user's own: a folder made by another run (as root, say) would
    // otherwise be adopted as the models folder of every later run.
    for (const QString &folder : {m_options.workspaceModelsDir, m_options.rootModelsDir}) {
        const QString root = QDir::cleanPath(folder);
        if (QDir::cleanPath(place).startsWith(root + QLatin1Char('/'))) {
            const QFileInfo info(root);
            return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid();
        }
    }
    return true;
}

void ModelDownloadService::_setupEngineSymlinks(const QString &canonicalId, const QString &modelFolder)
{
    if (canonicalId == QLatin1String("realesrgan-x4plus")) {
        const QString weights = QDir(modelFolder).filePath(QStringLiteral("RealESRGAN_x4plus.pth"));
        if (!QFileInfo(weights).isFile())
            return;
        for (const QString &place : realEsrganEnginePaths()) {
            if (!mayWriteEngineLink(place))
                continue;
            const QString parent = QFileInfo(place).absolutePath();
            if (!QDir().mkpath(parent)) {
                Diagnostics::log(modelStoreFilesTag, QStringLiteral("Symlink setup notice: cannot create ") + parent);
                return;
            }
            if (QFileInfo::exists(place))
                continue;
            if (!QFile::link(QFileInfo(weights).absoluteFilePath(), place))
                QFile::copy(weights, place);
        }
        return;
    }
    if (canonicalId == QLatin1String("breeze-tts-2")) {
        for (const QString &place : breezeEngineLinks()) {
            if (!mayWriteEngineLink(place))
                continue;
            const QFileInfo info(place);
            if (info.isSymLink() || info.isDir())
                continue;
            QFile::link(QFileInfo(modelFolder).absoluteFilePath(), place);
        }
    }
}
