// The one services record: what is installed, and the process-wide fallbacks.
#include "services/common/studio_services.h"

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "models/epoch_id_source.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/engine_address.h"
#include "services/engine/engine_process_manager.h"
#include "services/library/database_service.h"
#include "services/session/auth_service.h"
#include "services/workspace/model_presence.h"

namespace {
StudioServices &installed()
{
    // Built on first use with every member empty, so until an install each accessor falls back to
    // its process-wide service.
    static StudioServices record;
    return record;
}
} // namespace

DatabaseService *StudioServices::databaseService() const
{
    // A QPointer turns null when its object is destroyed, so a record that outlives an installed
    // service falls back instead of returning a dangling pointer.
    return database ? database.data() : DatabaseService::instance();
}

AuthService *StudioServices::authService() const
{
    return auth ? auth.data() : AuthService::instance();
}

CloudApiService *StudioServices::cloudService() const
{
    return cloud ? cloud.data() : CloudApiService::instance();
}

ModelDownloadService *StudioServices::downloadService() const
{
    return downloads ? downloads.data() : ModelDownloadService::instance();
}

EngineProcessManager *StudioServices::engineManager() const
{
    return engine ? engine.data() : EngineProcessManager::instance();
}

ModelPresence *StudioServices::modelPresence() const
{
    return presence ? presence.data() : ModelPresence::instance();
}

InstanceStatusClient *StudioServices::statusClient() const
{
    return status ? status.data() : InstanceStatusClient::instance();
}

EpochIdSource &StudioServices::idSource() const
{
    // Unlike the other members this is a plain pointer that is not cleared by itself: the id
    // source must outlive the record that names it.
    return ids ? *ids : EpochIdSource::shared();
}

EngineAddress &StudioServices::engineAddress() const
{
    return address ? *address : *EngineAddress::instance();
}

const StudioServices &StudioServices::current()
{
    return installed();
}

void StudioServices::install(const StudioServices &services)
{
    // Copies pointers only, so the services stay owned by whoever made them. A reference from
    // current() sees the new members, since the record itself stays the same object.
    installed() = services;
}

// The earlier record is copied before the new one replaces it. Nested scopes must therefore end in
// reverse order.
ScopedStudioServices::ScopedStudioServices(const StudioServices &services) : m_previous(StudioServices::current())
{
    StudioServices::install(services);
}

ScopedStudioServices::~ScopedStudioServices()
{
    StudioServices::install(m_previous);
}
