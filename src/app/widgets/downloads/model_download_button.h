#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/model_download_progress.h"
#include "services/studio_services.h"

class CircularProgressIndicator;
class ModelDownloadService;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;

// The compact control of one model's local download: a busy indicator while it checks
// the disk, the live progress with pause and cancel while a download runs, "Downloaded ✓"
// with a delete control, "Download" (with a size and disk-space dialog), or "Resume" and
// "Discard" for a partial download. It owns no files and no jobs: everything goes to the
// download service, whose one job per model every control of that model follows.
class ModelDownloadButton : public QWidget
{
    Q_OBJECT
public:
    enum class View { loading, progress, downloaded, download, resume };

    // It follows the download service of `services`.
    ModelDownloadButton(QString modelId, QString displayName, std::optional<bool> isDownloaded,
                        QWidget *parent = nullptr, const StudioServices &services = StudioServices::current());
    ~ModelDownloadButton() override;

    // The parent rebuilt the control with other values. Another model id starts over
    // (subscription, progress, status check); other changes only alter later dialogs.
    void setModel(QString modelId, QString displayName, std::optional<bool> isDownloaded);

    // Asks "Delete Model Weights?" and, on yes, deletes the model's files. True when the
    // user confirmed and the deletion finished.
    static QCoro::Task<bool> confirmAndDelete(QWidget *context, QString modelId, QString displayName,
                                              StudioServices services = StudioServices::current());

    const QString &modelId() const { return m_modelId; }
    const QString &displayName() const { return m_displayName; }
    bool isDownloaded() const { return _isDownloaded; }
    bool isLoading() const { return _isLoading; }
    bool canResume() const { return _canResume; }
    const std::optional<ModelDownloadProgress> &progress() const { return _progress; }
    View currentView() const;
    QString progressLabelText() const;
    QString resumeLabelText() const;

    QCoro::Task<void> _checkStatus();
    QCoro::Task<void> _promptDownload();
    void _start();
    QCoro::Task<void> _confirmDelete();

private:
    void subscribe();
    void onProgress(const ModelDownloadProgress &record);
    void rebuild();
    void build();

    QPointer<ModelDownloadService> m_service;
    QString m_modelId;
    QString m_displayName;
    bool _isDownloaded = false;
    bool _isLoading = true;
    bool _canResume = false;
    bool m_prompting = false; // a download prompt (size query, then its dialog) is open
    std::optional<ModelDownloadProgress> _progress;
    QMetaObject::Connection m_subscription;
    int m_checks = 0; // tells a status check of an earlier model id from the current one

    QStackedLayout *m_pages = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_resume = nullptr;
    QToolButton *m_discard = nullptr;
};
