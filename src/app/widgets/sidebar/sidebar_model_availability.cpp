// The side panel's availability test over the presence cache.
#include "widgets/sidebar/sidebar_model_availability.h"

#include "services/workspace/model_presence.h"
#include "services/workspace/model_repo_ids.h"

SidebarModelAvailability::SidebarModelAvailability(const StudioServices &services)
    : m_presence(services.modelPresence())
{
}

bool SidebarModelAvailability::_isModelDownloaded(const QString &modelNameOrDownloadId) const
{
    // Without a presence cache, or once it has been destroyed and the QPointer is null, every
    // model counts as not downloaded.
    if (!m_presence)
        return false;
    // A name without a repository id, or one whose id is not on the disk, still gets the second
    // test under the name as given.
    if (const auto repoId = modelRepoIdFor(modelNameOrDownloadId); repoId && m_presence->isDownloaded(*repoId))
        return true;
    return m_presence->isDownloaded(modelNameOrDownloadId);
}

void SidebarModelAvailability::refresh() const
{
    if (m_presence)
        m_presence->refresh();
}
