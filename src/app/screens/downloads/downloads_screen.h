#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/cloud_model.h"
#include "models/model_download_progress.h"
#include "services/studio_services.h"

class CircularProgressIndicator;
class ModelDownloadButton;
class ModelDownloadService;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The page on which the user manages the local engine's model weights: every model of
// the built-in catalogue in three sections (downloads running or paused, models on disk,
// models that can still be downloaded), the disk space they take and the free space, and
// pause, resume, cancel, start and delete. All disk and network work is the download
// service's. While open it also serves a test hook: the file "/tmp/trigger_download.txt"
// saying "start" or "delete" starts or deletes "realesrgan-x4plus".
class DownloadsScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Section { downloading, downloaded, available };

    // It shows the download service of `services`.
    explicit DownloadsScreen(QWidget *parent = nullptr, const StudioServices &services = StudioServices::current());
    ~DownloadsScreen() override;

    // The back control; unset, the page leaves the page stack it is on (and does nothing
    // as the first page of the downloads-only window).
    std::function<void()> onBack;
    // The test hook's file and its poll (members so tests use their own).
    void setTriggerFile(const QString &path) { m_triggerFile = path; }
    QString triggerFile() const { return m_triggerFile; }
    void setHookInterval(std::chrono::milliseconds interval) { m_hookTimer.setInterval(interval); }

    // What the page shows, for tests.
    QStringList sectionIds(Section section) const;
    int sectionCount(Section section) const { return int(sectionIds(section).size()); }
    QString storagePillText() const;
    const QSet<QString> &downloadedIds() const { return _downloadedIds; }
    const QHash<QString, qint64> &sizeOnDisk() const { return _sizeOnDisk; }
    const QHash<QString, ModelDownloadProgress> &progressById() const { return _progressById; }
    std::optional<qint64> freeSpaceBytes() const { return _freeSpaceBytes; }
    bool isScanning() const { return m_scans > 0; }
    QWidget *card(Section section, const QString &id) const;
    ModelDownloadButton *downloadButton(const QString &id) const;

    // The scan of disk state and running downloads (at start and on refresh).
    QCoro::Task<void> _initCatalogAndStatus();
    QCoro::Task<void> _refreshModelSize(QString id);
    // One poll of the test hook.
    QCoro::Task<void> _pollTrigger();

    static QString _formatBytes(qint64 bytes);
    static QString _statusToLabel(ModelDownloadStatus status);
    static bool _isProgressActive(ModelDownloadStatus status);
    qint64 _totalDiskSizeBytes() const;

    // The cards of one catalogue model (downloads_screen_cards.h).
    struct Cards;

private:
    void buildPage();
    void buildCards(const CloudModel &model);
    void onRecord(const ModelDownloadProgress &record);
    void rebuild();
    void updateDownloadingCard(Cards &cards);
    void back();

    QPointer<ModelDownloadService> m_service;
    QList<CloudModel> _catalog;
    QSet<QString> _downloadedIds;
    QHash<QString, qint64> _sizeOnDisk;
    QHash<QString, ModelDownloadProgress> _progressById;
    std::optional<qint64> _freeSpaceBytes;
    QTimer m_hookTimer;
    QString m_triggerFile = QStringLiteral("/tmp/trigger_download.txt");
    int m_scans = 0;

    QList<Cards *> m_cards;
    QLabel *m_pill = nullptr;
    CircularProgressIndicator *m_scanSpinner = nullptr;
    QWidget *m_downloadingHeader = nullptr;
    QLabel *m_downloadingCount = nullptr;
    QLabel *m_downloadedCount = nullptr;
    QLabel *m_availableCount = nullptr;
    QWidget *m_downloadedEmpty = nullptr;
    QWidget *m_availableEmpty = nullptr;
};
