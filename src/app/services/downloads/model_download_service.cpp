/*
 * Answers where a model's weights live on disk, whether they are complete and how large they are,
 * and deletes them. Public calls first reduce the given name to a canonical id, which then keys
 * the folder lookup, the cached presence answers, the running jobs and the progress streams.
 * Folder paths go through one check that keeps them inside the models folder. Changes are
 * published as progress records, and publishing one also drops the cached presence answer, so
 * files must be changed before their record goes out.
 */
#include "services/downloads/model_download_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "services/common/diagnostics.h"
#include "services/net/api_client.h"
#include "services/common/disk_space.h"
#include "services/downloads/model_id_aliases.h"

namespace {
constexpr char modelDownloadServiceTag[] = "ModelDownloadService";
// Compared with a strict greater-than: a file of exactly 1048576 bytes does not count, one of
// 1048577 does.
constexpr qint64 kPresenceThreshold = 1024 * 1024; // a complete file must be larger than this
const QString kRealEsrgan = QStringLiteral("realesrgan-x4plus");
const QString kRealEsrganWeights = QStringLiteral("RealESRGAN_x4plus.pth");

bool isPartial(const QString &path)
{
    return path.endsWith(QLatin1String(".part"));
}

// Lists the regular files under `folder` at any depth; symbolic links to folders are
// not followed (a link loop or a link out of the models folder is never walked).
QDirIterator filesUnder(const QString &folder)
{
    // Hidden files are listed too, so the completion stamp, whose name starts with a dot, turns up
    // in the walk and a caller adding up sizes has to skip it.
    return QDirIterator(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
}

// The presence rule: a completed download (its stamp) with a file over 1 MiB that is
// not a partial file.
bool holdsCompleteFile(const QString &folder)
{
    // Checked before the walk, so a folder without the stamp is answered without listing its
    // files.
    if (!QFileInfo(QDir(folder).filePath(ModelDownloadService::completionStamp)).isFile())
        return false;
    QDirIterator it = filesUnder(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isPartial(path))
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && info.size() > kPresenceThreshold)
            return true;
    }
    return false;
}

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps a sibling with the same prefix out: "/data/models-old/x" is not inside
    // "/data/models". The folder itself does not count as inside either.
    return path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

ModelDownloadService::ModelDownloadService(QObject *parent)
    : QObject(parent), m_apiClient(new ApiClient(std::nullopt, nullptr, this))
{
    qRegisterMetaType<ModelDownloadProgress>();
    // The client keeps its own copy of this limit, so it is handed over here for the default
    // options and again in setOptions(). The member initializers have all run by now, so m_options
    // already holds its defaults.
    m_apiClient->setMaxAnswerBytes(m_options.maxFileListBytes);
}

void ModelDownloadService::setOptions(const Options &options)
{
    m_options = options;
    m_apiClient->setMaxAnswerBytes(m_options.maxFileListBytes);
}

ModelDownloadService::~ModelDownloadService() = default;

// The lookup ignores case, but a miss returns the trimmed text as typed: "  My-Model " gives
// "My-Model" when no alias matches.
QString ModelDownloadService::normalizeModelId(const QString &modelId)
{
    const QString trimmed = modelId.trimmed();
    const auto &mapping = ModelIdAliases::_idMapping();
    const auto it = mapping.constFind(trimmed.toLower());
    return it == mapping.constEnd() ? trimmed : it.value();
}

// First match wins: the configured folder, an existing workspace folder, "models" under the home
// folder, then "models" relative to the working directory. Although const, it may create the
// folder it returns.
QString ModelDownloadService::getModelsBaseDirectory() const
{
    const QString configured = qEnvironmentVariable("VELMORA_MODELS_DIR").trimmed();
    if (!configured.isEmpty()) {
        QDir().mkpath(configured);
        return configured;
    }
    if (QFileInfo(m_options.workspaceModelsDir).isDir())
        return m_options.workspaceModelsDir;
    // A HOME that is set but empty still wins over USERPROFILE, and the relative folder is then
    // used.
    const QString home = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME")
                                                           : qEnvironmentVariable("USERPROFILE");
    if (!home.isEmpty()) {
        const QString folder = QDir(home).filePath(QStringLiteral("models"));
        QDir().mkpath(folder);
        if (QFileInfo(folder).isDir())
            return folder;
    }
    QDir().mkpath(QStringLiteral("models"));
    return QStringLiteral("models");
}

// The id's form is checked before it becomes part of a path. A folder that does not exist yet is
// still returned, and is not created here.
std::optional<QString> ModelDownloadService::modelFolder(const QString &canonicalId) const
{
    if (!ModelIdAliases::isCanonicalForm(canonicalId))
        return std::nullopt;
    // Made absolute because the last fallback of the base directory is a relative path.
    const QString base = QFileInfo(getModelsBaseDirectory()).absoluteFilePath();
    const QString folder = QDir(base).filePath(canonicalId);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    // Such a link has an empty canonical path and is refused below.
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink()) {
        // A folder that is a link out of the models folder is not this model's folder.
        const QString realBase = QFileInfo(base).canonicalFilePath();
        // Both sides are resolved, so a models folder that is itself reached through a link still
        // matches its own subfolders.
        const QString realFolder = info.canonicalFilePath();
        if (realBase.isEmpty() || realFolder.isEmpty() || !isInside(realFolder, realBase))
            return std::nullopt;
    }
    return folder;
}

QString ModelDownloadService::getModelDirectory(const QString &modelId) const
{
    return modelFolder(normalizeModelId(modelId)).value_or(QString());
}

QStringList ModelDownloadService::realEsrganEnginePaths() const
{
    const QString tail = QStringLiteral("realesrgan/") + kRealEsrganWeights;
    const QString cache = QStringLiteral(".cache/") + tail;
    const QString home = qEnvironmentVariable("HOME");
    // Without HOME the cache place becomes a path relative to the working directory.
    return {QDir(m_options.workspaceModelsDir).filePath(tail), QDir(m_options.rootModelsDir).filePath(tail),
            qEnvironmentVariableIsSet("HOME") ? QDir(home).filePath(cache) : cache};
}

QStringList ModelDownloadService::breezeEngineLinks() const
{
    return {QDir(m_options.workspaceModelsDir).filePath(QStringLiteral("breeze-tts-2")),
            QDir(m_options.rootModelsDir).filePath(QStringLiteral("breeze-tts-2"))};
}

bool ModelDownloadService::hasEngineCopy(const QString &canonicalId) const
{
    if (canonicalId != kRealEsrgan)
        return false;
    for (const QString &place : realEsrganEnginePaths()) {
        if (QFileInfo(place).isFile())
            return true;
    }
    return false;
}

bool ModelDownloadService::isModelDownloadedSync(const QString &modelId) const
{
    const QString id = normalizeModelId(modelId);
    const auto folder = modelFolder(id);
    // An existing model folder decides alone: while it lacks the stamp or a large enough file, the
    // answer is false even if an engine copy exists.
    if (folder && QFileInfo(*folder).isDir())
        return holdsCompleteFile(*folder);
    return hasEngineCopy(id);
}

bool ModelDownloadService::isModelPresent(const QString &modelId)
{
    const QString id = normalizeModelId(modelId);
    // Looked up with an iterator so that a remembered "false" is told apart from an id not asked
    // about yet; both would read as false through value().
    const auto known = m_presence.constFind(id);
    if (known != m_presence.constEnd())
        return known.value();
    const bool present = isModelDownloadedSync(id);
    m_presence.insert(id, present);
    return present;
}

void ModelDownloadService::refreshPresence()
{
    m_presence.clear();
}

QCoro::Task<bool> ModelDownloadService::isModelDownloaded(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    const auto folder = modelFolder(id);
    if (folder && QFileInfo(*folder).isDir()) {
        // Stricter than the synchronous check: an id still in the pending marker is not
        // downloaded, even with its stamp in place. After this wait only local values are used.
        const QStringList pending = co_await pendingDownloads();
        if (pending.contains(id))
            co_return false;
        co_return holdsCompleteFile(*folder);
    }
    co_return hasEngineCopy(id);
}

QCoro::Task<qint64> ModelDownloadService::getDownloadedModelSizeBytes(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    qint64 sum = 0;
    const auto folder = modelFolder(id);
    if (folder && QFileInfo(*folder).isDir()) {
        QDirIterator it = filesUnder(*folder);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (!isPartial(path) && info.isFile() && info.fileName() != completionStamp)
                sum += info.size();
        }
    }
    // Engine copies stand in only when the folder gave nothing. The first one found is the answer;
    // they are not added up, since each place holds the same weights file.
    if (sum == 0 && id == kRealEsrgan) {
        for (const QString &place : realEsrganEnginePaths()) {
            const QFileInfo info(place);
            if (info.isFile())
                co_return info.size();
        }
    }
    co_return sum;
}

QCoro::Task<std::optional<qint64>> ModelDownloadService::getAvailableDiskSpace()
{
    QString error;
    const auto free = co_await DiskSpace::query(m_options.dfProgram, getModelsBaseDirectory(), m_options.dfTimeout,
                                                &error);
    if (!error.isEmpty())
        Diagnostics::log(modelDownloadServiceTag, QStringLiteral("Error checking disk space: ") + error);
    co_return free;
}

QCoro::Task<void> ModelDownloadService::deleteModel(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    // A running job would go on writing into the folder: it is cancelled and awaited first.
    if (const auto job = m_jobs.value(id)) {
        QPointer<ModelDownloadService> self(this);
        // The future is copied before the abort, so the wait does not depend on the job's entry
        // staying in the hash.
        const QFuture<void> ended = m_jobEnds.value(id);
        // Set before abort(), because aborting a reply finishes it and can resume the waiting
        // transfer at once, which must already see the cancellation.
        job->cancelled = true;
        job->abort();
        co_await ended;
        if (!self)
            co_return;
    }
    const auto folder = modelFolder(id);
    // An empty optional means the id has a bad form or its folder links elsewhere; throwing here
    // leaves everything on disk untouched.
    if (!folder)
        throw Fatal(QStringLiteral("Refusing to delete \"%1\": it is not a model folder.").arg(id));
    if (QFileInfo(*folder).isDir()) {
        // A model folder may hold a hundred gigabytes in thousands of files: removed on a
        // worker, which touches nothing but the folder's path.
        QPointer<ModelDownloadService> self(this);
        const QString path = *folder;
        QFuture<bool> removal = QtConcurrent::run([path] { return QDir(path).removeRecursively(); });
        const bool removed = co_await removal;
        if (!self)
            co_return;
        // Leaves before the engine copies are removed and before notDownloaded is published.
        if (!removed)
            throw Fatal(QStringLiteral("Could not delete the model folder of %1.").arg(id));
    }
    // Runs even when there was no model folder, since a remaining engine copy would still make the
    // model count as present.
    if (id == kRealEsrgan) {
        for (const QString &place : realEsrganEnginePaths()) {
            if (QFileInfo(place).isFile())
                QFile::remove(place);
        }
    }
    // Published last: it clears the cached presence, and the next isModelPresent() must find the
    // files already gone. It goes out even when there was nothing to delete.
    _emitProgress(ModelDownloadProgress{id, ModelDownloadStatus::notDownloaded, 0, 0, 0, {}, {}});
    co_return;
}

ModelProgressStream *ModelDownloadService::watchProgress(const QString &modelId)
{
    const QString id = normalizeModelId(modelId);
    // A reference into the hash: a missing id gets a null entry here, which the assignment below
    // fills in place. The service is the stream's parent and deletes it.
    ModelProgressStream *&stream = m_controllers[id];
    if (!stream)
        stream = new ModelProgressStream(this);
    return stream;
}

void ModelDownloadService::_emitProgress(const ModelDownloadProgress &record)
{
    // Stored at once, so latestProgress() is already current when the signals arrive.
    m_latestProgress.insert(record.modelId, record);
    m_presence.remove(record.modelId); // the files on disk may have changed with it
    // Looked up at publication: a stream first requested between this call and the delivery does
    // not get this record. With no stream the pointer is null and only globalProgress() fires.
    QPointer<ModelProgressStream> stream = m_controllers.value(record.modelId);
    // Delivered on a later turn of the loop, in publication order, whoever listens.
    QMetaObject::invokeMethod(
        this,
        [this, stream, record] {
            if (stream)
                emit stream->progress(record);
            emit globalProgress(record);
        },
        Qt::QueuedConnection);
}
