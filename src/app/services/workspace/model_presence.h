#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "models/model_download_progress.h"

class ModelDownloadService;

// Whether a model's files are on the local disk, remembered per canonical id so that
// drawing availability marks never walks a folder. An answer is checked again when a
// progress record changes that model's status, and every remembered one once per
// refresh() (a model copied in by hand shows up then).
class ModelPresence : public QObject
{
    Q_OBJECT
public:
    // The check behind the memo, given a canonical id.
    using Probe = std::function<bool(const QString &canonicalId)>;

    // Listens to `service`'s progress records; the probe defaults to the store's own
    // per-model presence cache (isModelPresent), which refresh() makes check again.
    explicit ModelPresence(ModelDownloadService *service, QObject *parent = nullptr);

    // Replaces the check and forgets every remembered answer.
    void setProbe(Probe probe);

    // Display names, repository ids and canonical ids alike (normalized first).
    bool isDownloaded(const QString &modelId);
    // Checks every remembered id once more; emits changed() when an answer differs.
    void refresh();

signals:
    // A remembered answer may be different now (a refresh found a change).
    void changed();
    // A progress record moved a model to another status (its answer was forgotten).
    void statusChanged(const QString &canonicalId);

private:
    void onProgress(const ModelDownloadProgress &record);

    QPointer<ModelDownloadService> m_service;
    Probe m_probe;
    QHash<QString, bool> m_present;                   // canonical id to its answer
    QHash<QString, ModelDownloadStatus> m_lastStatus; // canonical id to its last record's status
};
