// The workspace controller's start-up, execution mode, health tick and video recovery.
#include "services/workspace/home_controller.h"

#include <QDateTime>
#include <QJsonObject>

#include <exception>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "models/epoch_id_source.h"
#include "services/common/diagnostics.h"
#include "services/engine/api_service.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "services/net/gateway_address.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/workspace/generation_job.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/video_recovery_gate.h"

namespace {
// Brings a workspace up, watches the cloud vendor and the engine, and settles videos left
// generating. open() starts a first health check and the loading of settings, projects and
// generations side by side; the timer then repeats the check. A tick asks the vendor, may look up
// a gateway, then asks the engine, whose answer may start a model list refresh and one video
// recovery. markInterrupted sorts out unfinished rows and fills m_earlierRunVideos, which the
// recovery reads. The longer coroutines hold a QPointer to the controller and test it after their
// waits, since the workspace can go while they are suspended.
QString modeName(StudioExecutionMode mode)
{
    return mode == StudioExecutionMode::cloud ? QStringLiteral("cloud") : QStringLiteral("local");
}

// Each is started without waiting (startDetached logs a failure); the service may go first.
QCoro::Task<void> refreshProfile(QPointer<AuthService> auth)
{
    if (auth)
        co_await auth->refreshProfile();
}

// Key and value are taken by value: a coroutine copies its parameters into its own frame, so they
// outlast the caller's temporaries.
QCoro::Task<void> writeSetting(QPointer<DatabaseService> database, QString key, QString value)
{
    if (database)
        co_await database->setSetting(key, value);
}

// Keeps the controller's count of running ticks while one runs.
struct TickScope
{
    QPointer<HomeController> owner;
    // Points into the controller, so it may be followed only while owner is still set.
    int *counter;
    TickScope(HomeController *controller, int *running) : owner(controller), counter(running) { ++*counter; }
    // Runs however the coroutine ends, by co_return or by an exception, so a failed tick cannot
    // leave the count raised.
    ~TickScope()
    {
        if (owner)
            --*counter;
    }
};
} // namespace

void HomeController::setEngineOnline(bool online)
{
    // Ticks repeat the same answer most of the time; only a real change is announced.
    if (m_engineOnline == online)
        return;
    m_engineOnline = online;
    emit engineStatusChanged();
}

// Changes the field and announces it, nothing more: the engine address and the stored setting are
// left to the caller, unlike in _setExecutionMode.
void HomeController::setExecutionModeField(StudioExecutionMode mode)
{
    if (m_executionMode == mode)
        return;
    m_executionMode = mode;
    emit executionModeChanged();
}

void HomeController::open()
{
    if (m_disposed)
        return;
    // The first check waits neither for the timer's interval nor for the settings that
    // _loadInitialData reads.
    startDetached(_checkHealth(), "HomeController", "Checking the engine");
    m_healthTimer.start(m_options.healthInterval);
    startDetached(_loadInitialData(), "HomeController", "Loading the projects");
}

void HomeController::dispose()
{
    if (m_disposed)
        return;
    // Set before the timer and the service are stopped, so whatever runs from here on finds the
    // controller disposed.
    m_disposed = true;
    m_healthTimer.stop();
    m_apiService->dispose();
}

QCoro::Task<void> HomeController::_loadInitialData()
{
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    try {
        const std::optional<QString> gateway = co_await db->getSetting(cloudEngineSetting);
        if (!alive(self) || !db)
            co_return;
        // checkInstances forgets a gateway by storing a null string, which counts as no gateway
        // here.
        if (gateway && !gateway->trimmed().isEmpty())
            engineAddress().setCloudUrl(GatewayAddress::checked(*gateway));
        // Read after the gateway, because the cloud branch below needs the cloud address to be
        // known already.
        const std::optional<QString> mode = co_await db->getSetting(executionModeSetting);
        if (!alive(self))
            co_return;
        // With nothing stored, or another text, neither branch runs and both the mode and the base
        // address stay as they were.
        if (mode == QLatin1String("cloud")) {
            setExecutionModeField(StudioExecutionMode::cloud);
            if (engineAddress().hasCloudUrl())
                engineAddress().setBaseUrl(*engineAddress().cloudUrl());
        } else if (mode == QLatin1String("local")) {
            setExecutionModeField(StudioExecutionMode::local);
            engineAddress().setBaseUrl(engineAddress().localUrl());
        }
    } catch (...) {
        // Only logged: the projects are loaded even when the settings could not be read.
        Diagnostics::log("HomeController", QStringLiteral("The stored execution settings could not be read."));
    }
    // The library may have gone while a setting waited for it: nothing more is read.
    if (!alive(self) || !db)
        co_return;
    startDetached(refreshProfile(auth()), "HomeController", "Refreshing the profile");
    try {
        QList<ProjectItem> projects = co_await db->getAllProjects();
        if (!alive(self) || !db)
            co_return;
        // The list must hold at least one project, since first() is called on it further down.
        if (projects.isEmpty()) {
            ProjectItem project;
            project.id = ids().nextId();
            project.title = firstProjectTitle;
            project.createdAt = project.updatedAt = QDateTime::currentDateTime();
            co_await db->insertProject(project);
            if (!alive(self))
                co_return;
            projects = {project};
        }
        // A library another program holds keeps them marked generating until the next
        // start; the projects still open.
        try {
            // Awaited before _loadGenerations, so that unfinished rows are settled by the time the
            // generations are loaded.
            co_await markInterrupted();
        } catch (const DatabaseError &error) {
            Diagnostics::log("HomeController",
                             QStringLiteral("Unfinished generations could not be marked: ") + error.message());
        }
        if (!alive(self))
            co_return;
        m_projectItems = projects;
        m_currentProject = projects.first();
        emit projectsChanged();
        co_await _loadGenerations();
        if (!alive(self))
            co_return;
        m_isLoading = false;
        emit loadingChanged();
    } catch (const std::exception &error) {
        Diagnostics::log("HomeController",
                         QStringLiteral("The projects could not be loaded: ") + QString::fromUtf8(error.what()));
    }
}

// Gives each unfinished row one of four ends: a live job keeps it, media already written completes
// it, a video is put aside for recovery, and the rest are stored as failed with interruptedText.
QCoro::Task<void> HomeController::markInterrupted()
{
    // The workspace may go while the library waits (another program holds it): after each
    // wait nothing of it is touched once it went, and the next opening marks the rest.
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    const QList<DatabaseService::UnfinishedGeneration> generating = co_await db->getUnfinishedGenerations();
    for (const auto &[id, modelName] : generating) {
        // Tested at the top of each round, which also covers the wait at the end of the round
        // before.
        if (!alive(self) || !db)
            co_return;
        // A running job still works on this row, so it is no leftover and must not be marked
        // failed.
        if (GenerationJob::isLive(id))
            continue;
        // Its answer was written whole before the studio closed: it is the result.
        if (co_await db->completeFromWrittenMedia(id))
            continue;
        if (!alive(self) || !db)
            co_return;
        if (ModelCatalog::isVideo(ModelCatalog::kindOf(modelName))) {
            // The engine may still have this video. The row stays generating, so a later tick
            // finds it and _recoverPendingVideo either fetches the result or, because the id is in
            // this set, marks it failed.
            m_earlierRunVideos.insert(id);
            continue;
        }
        const GenerationResultUpdate interrupted = GenerationResultUpdate::failed(interruptedText);
        co_await db->updateGenerationResult(id, interrupted);
    }
}

// Switches mode, address and composer before the first wait and stores the choice last, so a
// storage failure is logged while the new mode holds for this run. force repeats the steps for an
// unchanged mode: _handleOpenCloud may have set the field to cloud without touching the address or
// the setting.
QCoro::Task<void> HomeController::_setExecutionMode(StudioExecutionMode mode, bool force)
{
    if (m_disposed || (!force && mode == m_executionMode))
        co_return;
    m_executionMode = mode;
    emit executionModeChanged();
    EngineAddress &address = engineAddress();
    if (mode == StudioExecutionMode::cloud) {
        // Without a known gateway the base address stays as it is and the cloud tab is opened
        // instead.
        if (address.hasCloudUrl())
            address.setBaseUrl(*address.cloudUrl());
        else
            setSelectedTab(SidebarTab::cloud);
    } else {
        address.setBaseUrl(address.localUrl());
    }
    // Started after the address was changed, so the check asks the engine just chosen.
    startDetached(_checkHealth(), "HomeController", "Checking the engine");
    emit composerModelsRefreshRequested();
    try {
        co_await database()->setSetting(executionModeSetting, modeName(mode));
    } catch (...) {
        Diagnostics::log("HomeController", QStringLiteral("The execution mode could not be stored."));
    }
}

void HomeController::onHealthTimer()
{
    // A slow tick makes the timer skip its turn instead of piling up checks. Those started by
    // open() and _setExecutionMode do not look here, so two can overlap; hence a count and not a
    // flag.
    if (m_disposed || m_ticksRunning > 0)
        return;
    startDetached(_checkHealth(), "HomeController", "Checking the engine");
}

QCoro::Task<void> HomeController::_checkHealth()
{
    QPointer<HomeController> self(this);
    if (m_disposed)
        co_return;
    // Raised before the first wait and kept in the coroutine's frame, so the timer sees this tick
    // for as long as it runs.
    TickScope scope(this, &m_ticksRunning);
    try {
        const bool vendorAnswered = co_await cloud()->checkHealth();
        if (!alive(self))
            co_return;
        if (vendorAnswered != m_cloudOnline) {
            m_cloudOnline = vendorAnswered;
            emit cloudStatusChanged();
        }
        // Kept as a local number, because an overlapping tick may raise m_tickCount during the
        // waits below.
        const int tick = ++m_tickCount;
        const bool signedIn = auth()->status() == AuthStatus::authenticated;
        // With profileEveryTicks at 10 the profile is refreshed on ticks 10, 20 and so on. Zero
        // turns this off, and testing it first also keeps the remainder from dividing by zero.
        if (vendorAnswered && signedIn && m_options.profileEveryTicks > 0 && tick % m_options.profileEveryTicks == 0)
            startDetached(refreshProfile(auth()), "HomeController", "Refreshing the profile");
        const bool noGateway = !engineAddress().hasCloudUrl();
        // While the engine is offline or no gateway is known, the instances are looked up on each
        // tick; otherwise only on every instancesEveryTicks-th, so with 5 on ticks 5, 10 and 15.
        if (vendorAnswered && signedIn
            && (!m_engineOnline || noGateway
                || (m_options.instancesEveryTicks > 0 && tick % m_options.instancesEveryTicks == 0))) {
            // Awaited, not just started: it may change the base address, which has to be settled
            // before the engine is asked.
            co_await checkInstances();
            if (!alive(self))
                co_return;
        }

        const bool engineAnswered = co_await m_apiService->checkHealth();
        if (!alive(self))
            co_return;
        if (engineAnswered) {
            m_healthFailures = 0;
            setEngineOnline(true);
            // Every second tick is enough for a known list; an empty one is asked for on each tick
            // until it is filled.
            if (tick % 2 == 0 || m_availableModels.isEmpty())
                startDetached(refreshModelList(), "HomeController", "Refreshing the model list");
            for (const auto &item : std::as_const(m_generationItems)) {
                // A stored row without its media tells its kind by its model name.
                const bool video = item->isVideo || ModelCatalog::isVideo(ModelCatalog::kindOf(item->modelName));
                // Needs a recovery only if no job of this process is producing it and no recovery
                // already has it in hand.
                if (item->status == GenerationStatus::generating && video && !GenerationJob::isLive(item->id)
                    && !m_services.recoveryGate().inFlight(item->id)) {
                    startDetached(_recoverPendingVideo(item), "HomeController", "Recovering a video");
                    // One recovery per tick is started, as the engine is asked only about its
                    // latest video.
                    break;
                }
            }
        } else {
            ++m_healthFailures;
            // Only failures in a row count. With a limit of 3, two misses and then an answer reset
            // the count and the engine stays online; a third miss in a row turns it offline.
            if (m_healthFailures >= m_options.offlineAfterFailures)
                setEngineOnline(false);
        }
    } catch (const std::exception &error) {
        Diagnostics::log("HomeController", QStringLiteral("Health tick failed: ") + QString::fromUtf8(error.what()));
    }
}

// Takes the address of the first instance that is ready or running. An empty listing differs from
// a failed one: it means there is no instance, so the known gateway is forgotten.
QCoro::Task<void> HomeController::checkInstances()
{
    QPointer<HomeController> self(this);
    try {
        const std::optional<QList<QJsonObject>> instances = co_await cloud()->fetchMyInstances();
        if (!alive(self))
            co_return;
        // A listing that failed tells nothing: the known gateway stays.
        if (!instances)
            co_return;
        std::optional<QJsonObject> ready;
        for (const QJsonObject &instance : *instances) {
            const QString status = instance.value(QLatin1String("status")).toString();
            if (status == QLatin1String("ready") || status == QLatin1String("running")) {
                ready = instance;
                break;
            }
        }
        if (ready) {
            const QString address = GatewayAddress::fromInstance(*ready);
            // The mode is the user's choice: a local workspace only learns the gateway.
            if (m_executionMode == StudioExecutionMode::cloud)
                engineAddress().setBaseUrl(address);
            // Stored only when the address differs, so repeated lookups do not write the setting
            // again.
            if (engineAddress().cloudUrl() != address) {
                engineAddress().setCloudUrl(address);
                startDetached(writeSetting(database(), cloudEngineSetting, address), "HomeController",
                              "Writing a setting");
            }
        } else if (engineAddress().cloudUrl()) {
            // The listing came through without a usable instance: the gateway is dropped in memory
            // and in the settings, and the base address returns to the local engine whichever mode
            // is set.
            engineAddress().setCloudUrl(std::nullopt);
            startDetached(writeSetting(database(), cloudEngineSetting, QString()), "HomeController",
                          "Writing a setting");
            engineAddress().setBaseUrl(engineAddress().localUrl());
        }
    } catch (...) {
        Diagnostics::log("HomeController", QStringLiteral("The instances could not be checked."));
    }
}

QCoro::Task<void> HomeController::refreshModelList()
{
    QPointer<HomeController> self(this);
    try {
        const QList<AvailableModelInfo> models = co_await m_apiService->getAvailableModels();
        // An empty answer keeps the models already known.
        if (!alive(self) || models.isEmpty())
            co_return;
        // Labels go in first and ids second, because insert replaces an equal key: if one model's
        // label is "x" and another's id is "x", looking up "x" gives the model with that id.
        QMap<QString, AvailableModelInfo> byName;
        for (const AvailableModelInfo &model : models)
            byName.insert(model.label, model);
        for (const AvailableModelInfo &model : models)
            byName.insert(model.id, model);
        m_availableModels = byName;
        emit availableModelsChanged();
        emit composerModelsRefreshRequested();
    } catch (...) {
        Diagnostics::log("HomeController", QStringLiteral("The model list could not be read."));
    }
}

// Matches the engine's latest video to a row still generating. Once begin() succeeds, each way out
// has to reach letGo, or the gate keeps reporting the id as in flight and later ticks pass over
// it.
QCoro::Task<void> HomeController::_recoverPendingVideo(std::shared_ptr<GenerationItem> item)
{
    QPointer<HomeController> self(this);
    if (!item || m_disposed)
        co_return;
    // The gate of the record this workspace was given, which may go with that record while
    // the engine or the library waits (another record's gate knows nothing of this begin).
    const QPointer<VideoRecoveryGate> gate(&m_services.recoveryGate());
    if (!gate->begin(item->id))
        co_return;
    const QString id = item->id;
    // Holds its own copies of the gate pointer and the id, so it still works after the controller
    // is gone.
    const auto letGo = [gate, id] {
        if (gate)
            gate->end(id);
    };
    // Only a row put aside by markInterrupted may be failed below; any other stays generating and
    // is tried again on a later tick.
    const bool earlierRun = m_earlierRunVideos.contains(id);
    QPointer<DatabaseService> db(database());
    bool noVideo = false;
    try {
        const std::optional<QVariantMap> status = co_await m_apiService->checkLatestVideoStatus();
        if (!alive(self) || !gate || !status) {
            letGo();
            co_return;
        }
        const QVariant timestampValue = status->value(QStringLiteral("timestamp"));
        // A timestamp sent as text counts as 0, although QVariant could convert it, and so fails
        // the age test below for a present-day row.
        const double timestamp = timestampValue.canConvert<double>() && timestampValue.typeId() != QMetaType::QString
                                     ? timestampValue.toDouble()
                                     : 0.0;
        // Milliseconds become seconds, the unit the engine's timestamp is compared in:
        // 1700000000500 gives 1700000000.5.
        const double created = double(item->timestamp.toMSecsSinceEpoch()) / 1000.0;
        const bool hasVideo = status->value(QStringLiteral("has_video")).typeId() == QMetaType::Bool
                              && status->value(QStringLiteral("has_video")).toBool();
        const bool completed = status->value(QStringLiteral("status")).toString() == QLatin1String("completed");
        const double slack = double(m_options.videoRecoverySlack.count());
        // The video may be older than the row by at most the slack: for a row created at 1000 with
        // a slack of 30, 970 fits and 969 does not. It must also be neither claimed already nor
        // made for this run.
        const bool fits = timestamp >= created - slack && !gate->claimed(timestamp) && !gate->madeForThisRun(timestamp);
        // Three cases: no video, or a finished one that does not fit, counts as none; a finished
        // one that fits is downloaded; one not yet completed matches neither branch, and the row
        // waits for a later tick.
        if (!hasVideo || (completed && !fits)) {
            noVideo = true;
        } else if (completed) {
            const std::optional<QByteArray> bytes = co_await m_apiService->downloadLatestVideo();
            if (!alive(self) || !db || !gate) {
                letGo();
                co_return;
            }
            // Claimed only after the download, when another recovery may have taken the same video
            // during the wait; claim() then refuses. Empty bytes are tested first so that they use
            // up no claim. A download without bytes changes nothing and can be tried again.
            if (bytes && (bytes->isEmpty() || !gate->claim(timestamp))) {
                noVideo = true;
            } else if (bytes) {
                const QVariant seedValue = status->value(QStringLiteral("seed"));
                // A missing or null seed in the answer keeps the one the item already has.
                const std::optional<qint64> seed = seedValue.isValid() && !seedValue.isNull()
                                                       ? std::optional<qint64>(seedValue.toLongLong())
                                                       : item->seed;
                item->status = GenerationStatus::completed;
                item->seed = seed;
                GenerationResultUpdate recovered;
                recovered.bytes = bytes;
                recovered.seed = seed;
                recovered.isVideo = true;
                co_await db->updateGenerationResult(id, recovered);
                if (alive(self)) {
                    m_earlierRunVideos.remove(id);
                    emit generationChanged(id);
                    // Released before the reload is awaited, so the id is not held in the gate
                    // while the list refreshes.
                    letGo();
                    co_await _refreshGenerations(id);
                    co_return;
                }
            }
        }
        if (noVideo && earlierRun && db) {
            // A video of an earlier run that the engine does not have ends as interrupted.
            const GenerationResultUpdate interrupted = GenerationResultUpdate::failed(interruptedText);
            // Stored before the item and the set change: if this throws, the id is still in
            // m_earlierRunVideos and a later tick can try again.
            co_await db->updateGenerationResult(id, interrupted);
            if (alive(self)) {
                m_earlierRunVideos.remove(id);
                item->status = GenerationStatus::failed;
                item->errorMessage = interruptedText;
                emit generationChanged(id);
            }
        }
    } catch (...) {
        Diagnostics::log("HomeController", QStringLiteral("A pending video could not be recovered."));
    }
    // Reached by a video still in the making, a failed download, an interrupted row and a caught
    // exception alike.
    letGo();
}
