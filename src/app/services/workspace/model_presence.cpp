// The per-model memo of "files are on disk", kept fresh by download records and refreshes.
#include "services/workspace/model_presence.h"

#include "services/downloads/model_download_service.h"

ModelPresence::ModelPresence(ModelDownloadService *service, QObject *parent) : QObject(parent), m_service(service)
{
    QPointer<ModelDownloadService> guarded(service);
    // The store keeps its own answer per model, forgotten by that model's records.
    m_probe = [guarded](const QString &canonicalId) { return guarded && guarded->isModelPresent(canonicalId); };
    if (service)
        connect(service, &ModelDownloadService::globalProgress, this, &ModelPresence::onProgress);
}

void ModelPresence::setProbe(Probe probe)
{
    m_probe = std::move(probe);
    m_present.clear();
}

bool ModelPresence::isDownloaded(const QString &modelId)
{
    const QString id = ModelDownloadService::normalizeModelId(modelId);
    const auto it = m_present.constFind(id);
    if (it != m_present.constEnd())
        return it.value();
    const bool present = m_probe && m_probe(id);
    m_present.insert(id, present);
    return present;
}

void ModelPresence::refresh()
{
    // Files may have arrived by other means: the store checks each model again.
    if (m_service)
        m_service->refreshPresence();
    bool differs = false;
    for (auto it = m_present.begin(); it != m_present.end(); ++it) {
        const bool present = m_probe && m_probe(it.key());
        if (present != it.value()) {
            it.value() = present;
            differs = true;
        }
    }
    if (differs)
        emit changed();
}

void ModelPresence::onProgress(const ModelDownloadProgress &record)
{
    const QString id = ModelDownloadService::normalizeModelId(record.modelId);
    const auto last = m_lastStatus.constFind(id);
    if (last != m_lastStatus.constEnd() && last.value() == record.status)
        return; // more bytes of the same download: the answer cannot have changed
    m_lastStatus.insert(id, record.status);
    m_present.remove(id);
    emit statusChanged(id);
}
