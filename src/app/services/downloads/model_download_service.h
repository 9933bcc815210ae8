#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QFuture>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "services/net/http_call.h"
#include "models/model_download_progress.h"
#include "services/downloads/model_file_transfer.h"

class ApiClient;
class QNetworkAccessManager;

// The progress records of one model, as a signal (a broadcast that does not replay).
class ModelProgressStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void progress(const ModelDownloadProgress &record);
};

// The weights of the models the local engine runs: canonical model ids, the models
// folder with one folder per model, whether a model is present and how large it is,
// free space, deletion, the pending-downloads marker, the links through which the
// engine finds two models at fixed places; and the download jobs that fill the folders
// (one per model, resumable, checksummed, with progress per model and for all).
//
// A model counts as downloaded only once a job of it completed (a completion stamp in
// its folder), so a cancelled, failed or killed download never shows as downloaded.
class ModelDownloadService : public QObject
{
    Q_OBJECT
public:
    // A download failure that is not retried; its text is its message alone.
    class Fatal : public std::runtime_error
    {
    public:
        explicit Fatal(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
        QString message() const { return m_message; }

    private:
        QString m_message;
    };

    // The studio's is made by the services builder; tests make their own.
    explicit ModelDownloadService(QObject *parent = nullptr);
    ~ModelDownloadService() override;

    // Display names, repository ids and canonical ids to the canonical id; anything
    // else trimmed, with its case kept.
    static QString normalizeModelId(const QString &modelId);

    // The models folder, resolved anew on each call.
    QString getModelsBaseDirectory() const;
    // The model's folder (not created); empty when the id cannot name a folder inside
    // the models folder (not a canonical id, or a folder link that leads elsewhere).
    QString getModelDirectory(const QString &modelId) const;

    bool isModelDownloadedSync(const QString &modelId) const;
    // The answer of isModelDownloadedSync, kept per canonical id so that menus and panels
    // may ask as often as they draw. Any record published for an id (a download's progress,
    // its end, a deletion) forgets that id's answer; refreshPresence() forgets them all,
    // so that files that arrived by other means count from the next lookup on (each id
    // is checked on disk at most once per refresh).
    bool isModelPresent(const QString &modelId);
    void refreshPresence();
    QCoro::Task<bool> isModelDownloaded(QString modelId);
    QCoro::Task<qint64> getDownloadedModelSizeBytes(QString modelId);
    // Free bytes of the models volume, or none when they cannot be found.
    QCoro::Task<std::optional<qint64>> getAvailableDiskSpace();
    // Deletes the model's folder (and the engine's own copies of Real-ESRGAN) and
    // publishes notDownloaded. Fails when the folder cannot be deleted.
    QCoro::Task<void> deleteModel(QString modelId);

    // The canonical ids in ".pending_downloads.json", in the order they were added.
    QCoro::Task<QStringList> pendingDownloads();
    QCoro::Task<void> _setPending(QString modelId, bool pending);

    // The target file for a name from the server, inside the model folder; throws
    // Fatal for a name that would land outside it.
    static QString safeTarget(const QString &modelFolder, const QString &fileName);
    // Bytes of the listed files already on disk (complete targets, else partial files).
    static qint64 _bytesOnDisk(const QList<QVariantMap> &files, const QHash<QString, QString> &targets);
    // Whether an engine link may be written at `place` (see the store's files).
    bool mayWriteEngineLink(const QString &place) const;
    void _setupEngineSymlinks(const QString &canonicalId, const QString &modelFolder);

    // The model's file list with time-limited links ("files", "totalBytes"), from the
    // vendor service. The token: `authToken`, else the session's current one, else
    // TAVERIN_AUTH_TOKEN; a 401 to the session's token renews it once. Fails with the
    // request's error (its text never carries a link's query).
    QCoro::Task<QVariantMap> fetchDownloadUrls(QString modelId, std::optional<QString> authToken = std::nullopt);

    // Runs the model's download job, or returns at once when one runs. Completes when
    // the job ends downloaded, paused or cancelled; fails with the job's error (also
    // InsufficientDiskSpaceException before any transfer).
    QCoro::Task<void> downloadModel(QString modelId);
    void pause(const QString &modelId);
    QCoro::Task<void> cancel(QString modelId);
    bool isActive(const QString &modelId) const;
    bool hasActiveDownloads() const;
    QCoro::Task<void> _discardPartial(QString modelId);

    // The last record published per canonical id (read-only for callers).
    const QHash<QString, ModelDownloadProgress> &latestProgress() const { return m_latestProgress; }
    // The records of one model; made on first request and kept for the run.
    ModelProgressStream *watchProgress(const QString &modelId);
    // Stores the record, then delivers it, queued, to the model's stream and to
    // globalProgress().
    void _emitProgress(const ModelDownloadProgress &record);

    // The service's tunables and test seams; tests shrink the limits and point the
    // engine's places at a temporary folder.
    struct Options
    {
        // The engine's fixed model places (settable so tests never touch the real ones).
        QString workspaceModelsDir = QStringLiteral("/workspace/models");
        QString rootModelsDir = QStringLiteral("/root/models");
        // The free-space command and its time limit.
        QString dfProgram = QStringLiteral("df");
        std::chrono::milliseconds dfTimeout{std::chrono::seconds(30)};

        // The download's limits.
        std::function<QNetworkAccessManager *()> _clientFactory;
        std::chrono::milliseconds _stallTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds headTimeout{std::chrono::seconds(30)};
        QList<std::chrono::milliseconds> _retryDelays{std::chrono::seconds(1),  std::chrono::seconds(2),
                                                      std::chrono::seconds(4),  std::chrono::seconds(8),
                                                      std::chrono::seconds(15), std::chrono::seconds(30)};
        int _maxNetworkFailures = 60;
        // A file that keeps being thrown away and restarted gives up after this many restarts.
        int maxRestarts = 3;
        // Downloading records of one job come at most this often.
        std::chrono::milliseconds progressInterval{80};
        // The wait between attempts (tests replace it to count the waits without waiting).
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> backOff;
        // A second source of file lists for development; off unless set.
        QUrl developmentEndpoint;
        std::chrono::milliseconds developmentTimeout{std::chrono::seconds(15)};
        // A file list longer than this is refused unread.
        qint64 maxFileListBytes = qint64(2) * 1024 * 1024;
    };
    const Options &options() const { return m_options; }
    // Takes effect for what runs next (a running job reads the limits as it goes).
    void setOptions(const Options &options);

    // The three places where the engine also looks for Real-ESRGAN's weights.
    QStringList realEsrganEnginePaths() const;
    // The two folder links through which the engine finds Breeze TTS 2.
    QStringList breezeEngineLinks() const;
    // Free space kept beyond the bytes still to download.
    static constexpr qint64 diskReserve = qint64(512) * 1024 * 1024;
    // The file that marks a model folder whose download completed.
    static inline const QString completionStamp = QStringLiteral(".download_complete");

signals:
    // Every published record, of every model.
    void globalProgress(const ModelDownloadProgress &record);

private:
    struct JobRun;
    QCoro::Task<void> runJob(QString id, std::shared_ptr<DownloadJob> job);
    QCoro::Task<void> downloadFile(JobRun &run, QVariantMap entry);
    void emitJob(JobRun &run, ModelDownloadStatus status, std::optional<QString> file = std::nullopt,
                 bool force = false, std::optional<QString> message = std::nullopt);
    QCoro::Task<HttpReply> requestFileList(QString id, std::optional<QString> token);

    // Replaces the file whole (a temporary file renamed over it), on a worker. The error
    // text, or empty.
    static QCoro::Task<QString> replaceFile(QString path, QByteArray content);

    // The model's folder when the id may name one, else none.
    std::optional<QString> modelFolder(const QString &canonicalId) const;
    bool hasEngineCopy(const QString &canonicalId) const;
    QString markerPath() const;
    QStringList readMarker() const;

    QHash<QString, bool> m_presence; // canonical id to the last disk answer
    QHash<QString, ModelDownloadProgress> m_latestProgress;
    QHash<QString, ModelProgressStream *> m_controllers;
    ApiClient *m_apiClient = nullptr;
    QHash<QString, std::shared_ptr<DownloadJob>> m_jobs;
    QHash<QString, QFuture<void>> m_jobEnds;                  // finishes when the job has ended
    QFuture<void> m_markerTurn = QtFuture::makeReadyFuture(); // finishes when the last marker update has
    Options m_options;
};
