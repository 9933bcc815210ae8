// The one services record: what is installed, the builder that makes each service over the others.
#include "services/studio_services.h"

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "features/cloud_mode/data/services/instance_status_client.h"
#include "models/epoch_id_source.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/engine_address.h"
#include "services/engine/engine_process_manager.h"
#include "services/library/database_service.h"
#include "services/net/vendor_origin.h"
#include "services/session/auth_service.h"
#include "services/workspace/model_presence.h"
#include "services/workspace/model_switch_queue.h"
#include "services/workspace/video_recovery_gate.h"

namespace {
// The installed record; empty until the first install (current() is then the process-wide one).
StudioServices &installed()
{
    static StudioServices record;
    return record;
}

// The member of the record, else the installed record's, else the process-wide one's.
template<typename Service>
Service *memberOrInstalled(const QPointer<Service> &mine, QPointer<Service> StudioServices::*member)
{
    if (mine)
        return mine.data();
    if (Service *service = (StudioServices::current().*member).data())
        return service;
    return (StudioServices::processWide().*member).data();
}
} // namespace

DatabaseService *StudioServices::databaseService() const
{
    return memberOrInstalled(database, &StudioServices::database);
}

AuthService *StudioServices::authService() const
{
    return memberOrInstalled(auth, &StudioServices::auth);
}

CloudApiService *StudioServices::cloudService() const
{
    return memberOrInstalled(cloud, &StudioServices::cloud);
}

ModelDownloadService *StudioServices::downloadService() const
{
    return memberOrInstalled(downloads, &StudioServices::downloads);
}

EngineProcessManager *StudioServices::engineManager() const
{
    return memberOrInstalled(engine, &StudioServices::engine);
}

ModelPresence *StudioServices::modelPresence() const
{
    return memberOrInstalled(presence, &StudioServices::presence);
}

InstanceStatusClient *StudioServices::statusClient() const
{
    return memberOrInstalled(status, &StudioServices::status);
}

EpochIdSource &StudioServices::idSource() const
{
    if (ids)
        return *ids;
    const StudioServices &now = current();
    return now.ids ? *now.ids : *processWide().ids;
}

ModelSwitchQueue &StudioServices::switchQueue() const
{
    return *memberOrInstalled(switches, &StudioServices::switches);
}

VideoRecoveryGate &StudioServices::recoveryGate() const
{
    return *memberOrInstalled(recoveries, &StudioServices::recoveries);
}

EngineAddress &StudioServices::engineAddress() const
{
    return *memberOrInstalled(address, &StudioServices::address);
}

bool StudioServices::complete() const
{
    return database && auth && cloud && downloads && engine && presence && status && ids && switches && recoveries
           && address;
}

const StudioServices &StudioServices::current()
{
    const StudioServices &record = installed();
    return record.complete() ? record : processWide();
}

void StudioServices::install(const StudioServices &services)
{
    Q_ASSERT(services.complete());
    installed() = services;
}

const StudioServices &StudioServices::processWide()
{
    // Never destroyed: the engine it started must outlive the studio, and requests may
    // still hold model switch leases while the process ends.
    static const auto *built = new StudioServicesBuilder();
    return built->services();
}

// What a builder made, in the order of making: destroyed in reverse, so each service goes
// before the ones it was made over.
struct StudioServicesBuilder::Made
{
    std::unique_ptr<EngineAddress> address;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<CloudApiService> cloud;
    std::unique_ptr<ModelDownloadService> downloads;
    std::unique_ptr<EngineProcessManager> engine;
    std::unique_ptr<ModelPresence> presence;
    std::unique_ptr<InstanceStatusClient> status;
    std::unique_ptr<EpochIdSource> ids;
    std::unique_ptr<ModelSwitchQueue> switches;
    std::unique_ptr<VideoRecoveryGate> recoveries;
};

namespace {
// The given service, else a new one kept in `made`.
template<typename Service, typename Make>
Service *givenOrMade(Service *given, std::unique_ptr<Service> &made, Make make)
{
    if (given)
        return given;
    made = make();
    return made.get();
}
} // namespace

StudioServicesBuilder::StudioServicesBuilder(const StudioServices &given) : m_made(std::make_unique<Made>())
{
    Made &made = *m_made;
    StudioServices &record = m_services;
    // A given cloud client without a session brings its own.
    record.address = givenOrMade(given.address.data(), made.address, [] { return std::make_unique<EngineAddress>(); });
    AuthService *session = given.auth ? given.auth.data() : (given.cloud ? given.cloud->session() : nullptr);
    record.auth = givenOrMade(session, made.auth,
                              [] { return std::make_unique<AuthService>(VendorOrigin::apiBaseUrl()); });
    record.database = givenOrMade(given.database.data(), made.database,
                                  [] { return std::make_unique<DatabaseService>(); });
    record.cloud = givenOrMade(given.cloud.data(), made.cloud, [&] {
        return std::make_unique<CloudApiService>(VendorOrigin::apiBaseUrl(),
                                                 StudioServices{.database = record.database, .auth = record.auth});
    });
    record.downloads = givenOrMade(given.downloads.data(), made.downloads,
                                   [] { return std::make_unique<ModelDownloadService>(); });
    record.engine = givenOrMade(given.engine.data(), made.engine, [&] {
        return std::make_unique<EngineProcessManager>(record.downloads.data(), record.address.data());
    });
    record.presence = givenOrMade(given.presence.data(), made.presence,
                                  [&] { return std::make_unique<ModelPresence>(record.downloads.data()); });
    record.status = givenOrMade(given.status.data(), made.status, [&] {
        return std::make_unique<InstanceStatusClient>(
            InstanceStatusClient::Session::from(record.auth.data(), record.cloud.data()));
    });
    record.ids = givenOrMade(given.ids, made.ids, [] { return std::make_unique<EpochIdSource>(); });
    record.switches = givenOrMade(given.switches.data(), made.switches,
                                  [] { return std::make_unique<ModelSwitchQueue>(); });
    record.recoveries = givenOrMade(given.recoveries.data(), made.recoveries,
                                    [] { return std::make_unique<VideoRecoveryGate>(); });
}

StudioServicesBuilder::~StudioServicesBuilder() = default;

namespace {
// A scoped record that names no engine address keeps the one in use: a test sets the
// address (where its fake engine listens) apart from the services it swaps.
StudioServices withAddressInUse(StudioServices given)
{
    if (!given.address)
        given.address = &StudioServices::current().engineAddress();
    return given;
}
} // namespace

ScopedStudioServices::ScopedStudioServices(const StudioServices &given)
    : m_built(withAddressInUse(given)), m_previous(installed())
{
    StudioServices::install(m_built.services());
}

ScopedStudioServices::~ScopedStudioServices()
{
    installed() = m_previous;
}
