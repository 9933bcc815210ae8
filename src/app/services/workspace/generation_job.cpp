// A generation's request and the storing of its answer, outliving the workspace.
#include "services/workspace/generation_job.h"

#include <QDateTime>

#include <exception>

#include "services/common/diagnostics.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "services/library/media_kind.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/video_recovery_gate.h"

// Carries one generation from the engine request to its stored row. create() sets the engine
// options before begin() detaches run(), which awaits the routed call, hands the result to store()
// and reports through finished(). The job is a child of the database and can be destroyed during a
// wait, so the coroutines copy the id and check a QPointer afterwards. The jobs share a static set
// of live ids, which run() cleans even when its job is gone.
GenerationJob *GenerationJob::create(DatabaseService *database, const EngineAddress::State &address,
                                     const ApiService::Options &engineOptions, QString generationId, QString projectId)
{
    auto *job = new GenerationJob(database, address, std::move(generationId), std::move(projectId));
    job->m_api->setOptions(engineOptions);
    return job;
}

void GenerationJob::begin(PromptSubmission submission)
{
    startDetached(run(std::move(submission)), "GenerationJob", "A generation");
}

// The database becomes the QObject parent, so the job is deleted with it. m_address is declared
// before m_api and so exists when the client is built over it. The id counts as live from here,
// before begin(), and only run() takes it out again.
GenerationJob::GenerationJob(DatabaseService *database, const EngineAddress::State &address, QString generationId,
                             QString projectId)
    : QObject(database), m_database(database), m_address(new EngineAddress(address, this)),
      m_api(new ApiService(*m_address, this)), m_generationId(std::move(generationId)),
      m_projectId(std::move(projectId))
{
    s_live.insert(m_generationId);
}

bool GenerationJob::isLive(const QString &generationId)
{
    return s_live.contains(generationId);
}

int GenerationJob::liveCount()
{
    return int(s_live.size());
}

QCoro::Task<void> GenerationJob::run(PromptSubmission submission)
{
    QPointer<GenerationJob> self(this);
    const QString id = m_generationId;
    bool success = false;
    bool isMock = false;
    const auto seconds = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    const bool video = ModelCatalog::isVideo(submission.generationKind());
    // The gate of the services installed at the start; the job may outlive them.
    QPointer<VideoRecoveryGate> gate(&StudioServices::current().recoveryGate());
    const int window = video ? gate->videoRequestStarted(seconds()) : -1;
    try {
        GenerationResult result = co_await GenerationRoute::run(*m_api, std::move(submission));
        if (video && gate)
            gate->videoRequestEnded(window, seconds());
        // The job was destroyed during the request: no member may be read and finished() cannot be
        // emitted, but the static set must still lose the id, hence the local copy.
        if (!self) {
            s_live.remove(id);
            co_return;
        }
        // Read before the move below gives the result away.
        isMock = result.success && result.isMock;
        success = co_await store(std::move(result));
        if (!self) {
            s_live.remove(id);
            co_return;
        }
        // A failed outcome touches the project too, as success is not asked. An error here is
        // caught below and leaves success as store() returned it.
        if (m_database && m_touchesProject)
            co_await m_database->touchProject(m_projectId);
    } catch (const std::exception &error) {
        Diagnostics::log("GenerationJob",
                         QStringLiteral("Finishing generation %1 failed: %2").arg(id, QString::fromUtf8(error.what())));
    } catch (...) {
        Diagnostics::log("GenerationJob", QStringLiteral("Finishing generation %1 failed.").arg(id));
    }
    if (video && gate)
        gate->videoRequestEnded(window, seconds());
    // Removed before finished() is emitted: HomeController::canRetry() refuses a live id, so a
    // slot that asks during the signal must find it gone.
    s_live.remove(id);
    if (!self)
        co_return;
    emit finished(id, m_projectId, success, isMock && success);
    // Deletion waits for the event loop, so this coroutine and directly connected slots still have
    // a valid job.
    deleteLater();
}

QCoro::Task<bool> GenerationJob::store(GenerationResult result)
{
    // The job goes with its library, also while an outcome waits for it (another program
    // holds it): after each wait only these locals are read, never the job's own members.
    QPointer<GenerationJob> self(this);
    QPointer<DatabaseService> database = m_database;
    const QString id = m_generationId;
    if (!database)
        co_return false;
    // co_await is not allowed inside a catch handler, so the handlers only note the reason here
    // and the failure is stored after them.
    QString failure;
    try {
        if (result.success) {
            GenerationResultUpdate stored;
            // Audio is tested before video here and in the expected kind below, so bytes and kind
            // stay paired if both flags are set. Absent audio or video bytes become an empty
            // array.
            stored.bytes = result.isAudio   ? result.audioBytes.value_or(QByteArray())
                           : result.isVideo ? result.videoBytes.value_or(QByteArray())
                                            : result.imageBytes;
            // An answer whose bytes are no media of its kind is a failure, not a result.
            const MediaKind expected = result.isAudio   ? MediaKind::audio
                                       : result.isVideo ? MediaKind::video
                                                        : MediaKind::image;
            if (MediaKinds::contentKind(*stored.bytes) != expected) {
                const GenerationResultUpdate failed = GenerationResultUpdate::failed(
                    QStringLiteral("The engine's answer held no %1 (%2 bytes that are no %1 file).")
                        .arg(MediaKinds::noun(expected))
                        .arg(stored.bytes->size()));
                co_await database->updateGenerationResult(id, failed);
                co_return false;
            }
            stored.seed = result.seed;
            stored.inferenceTimeMs = result.inferenceTimeMs;
            stored.activeLoras = result.activeLoras;
            stored.isAudio = result.isAudio;
            stored.isVideo = result.isVideo;
            co_await database->updateGenerationResult(id, stored);
            co_return true;
        }
        const GenerationResultUpdate failed = GenerationResultUpdate::failed(result.error);
        co_await database->updateGenerationResult(id, failed);
        co_return false;
    } catch (const DatabaseError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The row must not stay "generating": mark it failed with the reason.
    Diagnostics::log("GenerationJob", QStringLiteral("Storing generation %1 failed: %2").arg(id, failure));
    if (!self || !database)
        co_return false;
    // A second failure is swallowed, so run() still gets false and goes on to emit finished().
    try {
        const GenerationResultUpdate failed = GenerationResultUpdate::failed(failure);
        co_await database->updateGenerationResult(id, failed);
    } catch (...) {
        Diagnostics::log("GenerationJob", QStringLiteral("Marking generation %1 failed did not work either.").arg(id));
    }
    co_return false;
}
