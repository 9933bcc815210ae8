// The workspace controller's state and its generation flow.
#include "services/workspace/home_controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "models/epoch_id_source.h"
#include "services/common/diagnostics.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/api_service.h"
#include "services/library/database_error.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "services/workspace/generation_job.h"
#include "services/workspace/generation_route.h"
#include "services/workspace/model_repo_ids.h"

namespace {
QString errorText(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return database->message();
    return QString::fromUtf8(error.what());
}
} // namespace

HomeController::HomeController(QObject *parent) : HomeController(StudioServices::current(), parent) {}

HomeController::HomeController(StudioServices services, QObject *parent)
    : QObject(parent), m_services(services), m_apiService(new ApiService(m_services.engineAddress(), this))
{
    m_healthTimer.setInterval(m_options.healthInterval);
    connect(&m_healthTimer, &QTimer::timeout, this, &HomeController::onHealthTimer);
    // Outcomes stored by jobs of another (earlier) workspace reach this feed too.
    if (DatabaseService *db = database()) {
        connect(db, &DatabaseService::generationResultStored, this, &HomeController::onLibraryStored);
        // An outcome waiting for a library another program holds: the user is told once.
        connect(db, &DatabaseService::waitingForLibrary, this, [this](const QString &message) {
            if (!m_disposed)
                emit errorToast(message);
        });
    }
}

void HomeController::onLibraryStored(const QString &generationId)
{
    // This controller's own jobs refresh when they report back.
    if (m_disposed || m_pendingIds.contains(generationId))
        return;
    const auto item = generation(generationId);
    if (!item)
        return;
    startDetached(refreshAfterOutsideStore(generationId), "HomeController", "Refreshing after an outside store");
}

QCoro::Task<void> HomeController::refreshAfterOutsideStore(QString generationId)
{
    QPointer<HomeController> self(this);
    try {
        // Its record alone, as after a job of this controller.
        co_await refreshStored(generationId);
    } catch (const std::exception &error) {
        if (self)
            Diagnostics::log("HomeController",
                             QStringLiteral("Refreshing after a generation failed: ") + errorText(error));
    }
}

HomeController::~HomeController()
{
    m_disposed = true;
    m_healthTimer.stop();
    // Submissions still waiting for their jobs end now (their jobs go on and store).
    m_pendingIds.clear();
    for (const QString &id : m_finishWaiters.keys())
        resumeWaiters(id);
}

void HomeController::resumeWaiters(const QString &generationId)
{
    const QList<std::coroutine_handle<>> waiters = m_finishWaiters.take(generationId);
    for (const std::coroutine_handle<> handle : waiters) {
        // Resumed later from the loop, also when this controller is gone by then.
        QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
}

void HomeController::setOptions(const Options &options)
{
    m_options = options;
    m_healthTimer.setInterval(m_options.healthInterval);
}

std::shared_ptr<GenerationItem> HomeController::generation(const QString &id) const
{
    for (const auto &item : m_generationItems) {
        if (item->id == id)
            return item;
    }
    return nullptr;
}

void HomeController::setSelectedTab(SidebarTab tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void HomeController::setTemplatesDismissed(bool dismissed)
{
    if (m_templatesDismissed == dismissed)
        return;
    m_templatesDismissed = dismissed;
    emit templatesDismissedChanged();
}

void HomeController::setSidebarCollapsed(bool collapsed)
{
    if (m_sidebarCollapsed == collapsed)
        return;
    m_sidebarCollapsed = collapsed;
    emit sidebarCollapsedChanged();
}

void HomeController::setCloudState(const QString &generationId, const GenerationCloudState &state)
{
    m_cloudStates.insert(generationId, state);
    if (const auto item = generation(generationId)) {
        state.applyTo(*item);
        emit generationChanged(generationId);
    }
}

std::optional<GenerationCloudState> HomeController::cloudState(const QString &generationId) const
{
    const auto it = m_cloudStates.constFind(generationId);
    if (it == m_cloudStates.cend())
        return std::nullopt;
    return *it;
}

bool HomeController::takeAutoSave(const QString &generationId)
{
    if (m_autoSaved.contains(generationId))
        return false;
    m_autoSaved.insert(generationId);
    return true;
}

bool HomeController::_isModelAvailable(const QString &modelName) const
{
    if (modelName == GenerationRoute::offlineMockModel)
        return true;
    const auto usable = [this](const QString &key) {
        const auto it = m_availableModels.constFind(key);
        return it != m_availableModels.cend() && (it->isDownloaded || it->isActive);
    };
    if (usable(modelName))
        return true;
    const std::optional<QString> repoId = modelRepoIdFor(modelName);
    if (repoId && usable(*repoId))
        return true;
    if (repoId && downloads()->isModelDownloadedSync(*repoId))
        return true;
    return downloads()->isModelDownloadedSync(modelName);
}

QCoro::Task<QString> HomeController::unusedProjectId()
{
    // An id never replaces a stored project, also after the clock went back.
    QPointer<HomeController> self(this);
    const QList<ProjectItem> stored = co_await database()->getAllProjects();
    // Gone while the library waited: none (its caller makes nothing then).
    if (!alive(self))
        co_return QString();
    QSet<QString> taken;
    for (const ProjectItem &project : stored)
        taken.insert(project.id);
    QString id = ids().nextId();
    while (taken.contains(id))
        id = ids().nextId();
    co_return id;
}

QCoro::Task<void> HomeController::_handlePromptSubmit(PromptSubmission submission)
{
    QPointer<HomeController> self(this);
    if (m_disposed)
        co_return;
    if (!_isModelAvailable(submission.modelName)) {
        emit errorToast(QStringLiteral("Cannot generate: Model \"%1\" is not downloaded. Please download "
                                       "it or launch a Cloud GPU instance with it.")
                            .arg(submission.modelName));
        co_return;
    }
    // The generation goes where the studio works at the press, whatever the mode becomes
    // while it is stored and sent.
    const EngineAddress::State address = engineAddress().state();
    const bool inCloud = m_executionMode == StudioExecutionMode::cloud;
    QPointer<DatabaseService> db(database());
    QString generationId;
    try {
        // Project.
        if (!m_currentProject) {
            ProjectItem project;
            project.id = co_await unusedProjectId();
            if (!alive(self) || !db)
                co_return;
            project.title = _deriveTitle(submission.prompt);
            project.createdAt = project.updatedAt = QDateTime::currentDateTime();
            co_await db->insertProject(project);
            if (!alive(self))
                co_return;
            m_currentProject = project;
        } else {
            // A project without generations takes its title from the prompt. The library
            // says whether it has any: the feed may not have read them yet (a press while
            // the project's first page is on its way).
            const QString id = m_currentProject->id;
            bool titled = m_currentProject->title.startsWith(QLatin1String("New Creation"))
                          || m_currentProject->title.startsWith(QLatin1String("Untitled"));
            if (!titled) {
                const bool holdsGenerations = co_await db->projectHasGenerations(id);
                if (!alive(self) || !db)
                    co_return;
                titled = !holdsGenerations;
            }
            if (titled) {
                const QString title = _deriveTitle(submission.prompt);
                if (m_currentProject && m_currentProject->id == id)
                    m_currentProject->title = title;
                co_await db->updateProjectTitle(id, title);
            } else {
                co_await db->touchProject(id);
            }
        }
        if (!alive(self) || !db)
            co_return;
        // The project the press was for went away meanwhile (deleted): nothing starts, and
        // the user is told and gets the request back (a press then starts a new project).
        const auto projectGone = [] { return DatabaseError(QStringLiteral("The project was deleted meanwhile.")); };
        if (!m_currentProject)
            throw projectGone();
        const QString projectId = m_currentProject->id;
        co_await refreshProject(projectId);
        if (!alive(self) || !db)
            co_return;
        if (!m_currentProject || m_currentProject->id != projectId)
            throw projectGone();

        // Generation record.
        // Decided once: the job and the route read the kind the request carries.
        const GenerationKind kind = submission.generationKind();
        submission.kind = kind;
        auto item = std::make_shared<GenerationItem>();
        item->id = ids().nextId();
        item->projectId = m_currentProject->id;
        item->prompt = submission.prompt;
        item->negativePrompt = submission.negativePrompt.trimmed();
        item->aspectRatio = submission.aspectRatio;
        item->modelName = submission.modelName;
        item->timestamp = QDateTime::currentDateTime();
        item->status = GenerationStatus::generating;
        item->inputImageBytes = submission.imageBytes;
        item->isVideo = ModelCatalog::isVideo(kind);
        item->isAudio = ModelCatalog::isAudio(kind);
        item->referenceVideoBytes = submission.referenceVideoBytes;
        item->referenceVideoName = submission.referenceVideoName;
        item->referenceAudioName = submission.referenceAudioName;
        item->language = submission.language;
        item->isCloud = inCloud;
        generationId = item->id;
        m_cloudStates.insert(generationId, GenerationCloudState::of(*item));
        m_inputs.insert(generationId, GenerationInputs::of(*item));
        // Pending from the press on: a read of the feed that began before its row was
        // stored keeps it (see reloadGenerations).
        m_pendingIds.insert(generationId);
        m_generationItems.append(item);
        setTemplatesDismissed(false);
        emit generationsChanged();

        GenerationItem record = *item;
        for (int attempt = 0;; ++attempt) {
            QString duplicate;
            try {
                co_await db->insertGeneration(record);
                break;
            } catch (const DatabaseError &error) {
                // An id of an earlier run (the clock went back): take the next one.
                if (attempt >= 2 || !error.reason().contains(QLatin1String("UNIQUE")))
                    throw;
                duplicate = record.id;
            }
            if (!alive(self) || !db)
                co_return;
            m_cloudStates.remove(duplicate);
            m_inputs.remove(duplicate);
            m_pendingIds.remove(duplicate);
            record.id = item->id = generationId = ids().nextId();
            m_pendingIds.insert(generationId);
            m_cloudStates.insert(generationId, GenerationCloudState::of(*item));
            m_inputs.insert(generationId, GenerationInputs::of(*item));
            emit generationChanged(generationId);
        }
        if (!alive(self) || !db)
            co_return;
        _scrollToBottom();
        m_requests.insert(generationId, submission);
        startJob(generationId, record.projectId, submission, address);
    } catch (const std::exception &error) {
        Diagnostics::log("HomeController", QStringLiteral("Generation could not start: ") + errorText(error));
        if (alive(self)) {
            // Nothing was stored: the shown record goes again, and the user gets the
            // reason and the request back.
            if (!generationId.isEmpty())
                forgetUnstored(generationId);
            const QString message = QStringLiteral("Generation could not start: ") + errorText(error);
            emit errorToast(message);
            emit submissionRefused(submission, message);
        }
        co_return;
    }
    // The flow ends when the job has stored its outcome and the feed is refreshed.
    if (alive(self)) {
        FinishWait finish{this, generationId}; // named: GCC 12 destroys a braced temporary twice
        co_await finish;
    }
}

void HomeController::startJob(const QString &generationId, const QString &projectId, const PromptSubmission &submission,
                              const EngineAddress::State &address)
{
    GenerationJob *job = GenerationJob::create(database(), address, m_apiService->options(), generationId, projectId);
    const bool retry = m_retrying.contains(generationId);
    job->setTouchesProject(!retry);
    connect(job, &GenerationJob::finished, this,
            [this](const QString &id, const QString &project, bool success, bool isMock) {
                startDetached(onJobFinished(id, project, success, isMock), "HomeController", "Finishing a job");
            });
    job->begin(submission);
}

QCoro::Task<void> HomeController::onJobFinished(QString generationId, QString projectId, bool success, bool isMock)
{
    QPointer<HomeController> self(this);
    const bool retry = m_retrying.remove(generationId);
    emit generationStored(generationId, success);
    try {
        // The request in flight is let go; a failed one is kept, as bytes and within
        // the store's limits, for Retry.
        std::optional<PromptSubmission> request;
        if (const auto it = m_requests.find(generationId); it != m_requests.end()) {
            request = std::move(*it);
            m_requests.erase(it);
        }
        if (success) {
            m_retryRequests.remove(generationId);
            if (isMock)
                m_cloudStates[generationId].isMock = true;
        } else if (request) {
            PromptSubmission failed = std::move(*request);
            RetryRequests::Kept kept = co_await RetryRequests::compact(std::move(failed));
            if (!self)
                co_return;
            m_retryRequests.keep(generationId, std::move(kept));
        }
        if (alive(self) && m_currentProject && m_currentProject->id == projectId)
            co_await refreshStored(generationId);
        if (alive(self) && !retry) {
            co_await refreshProject(projectId);
            if (alive(self) && auth())
                startDetached(auth()->refreshProfile(), "HomeController", "Refreshing the profile");
        }
    } catch (const std::exception &error) {
        Diagnostics::log("HomeController", QStringLiteral("Refreshing after a generation failed: ") + errorText(error));
    }
    if (!self)
        co_return;
    m_pendingIds.remove(generationId);
    resumeWaiters(generationId);
    emit generationFinished(generationId, success);
}

void HomeController::forgetUnstored(const QString &generationId)
{
    m_pendingIds.remove(generationId);
    m_cloudStates.remove(generationId);
    m_inputs.remove(generationId);
    const qsizetype before = m_generationItems.size();
    m_generationItems.removeIf([&](const auto &item) { return item->id == generationId; });
    if (m_generationItems.size() != before)
        emit generationsChanged();
}

void HomeController::markFailedInMemory(const QString &generationId, const QString &message)
{
    if (const auto item = generation(generationId)) {
        item->status = GenerationStatus::failed;
        item->errorMessage = message;
        emit generationChanged(generationId);
    }
}

bool HomeController::canRetry(const QString &generationId) const
{
    const auto item = generation(generationId);
    return item && item->status == GenerationStatus::failed && m_retryRequests.contains(generationId)
           && !GenerationJob::isLive(generationId);
}

QCoro::Task<void> HomeController::_retryItem(QString generationId)
{
    QPointer<HomeController> self(this);
    if (m_disposed || !canRetry(generationId))
        co_return;
    const EngineAddress::State address = engineAddress().state();
    const auto item = generation(generationId);
    item->status = GenerationStatus::generating;
    item->errorMessage.reset();
    emit generationChanged(generationId);
    _scrollToBottom();
    m_retrying.insert(generationId);
    m_pendingIds.insert(generationId);
    const QString projectId = item->projectId;
    RetryRequests::Kept kept = *m_retryRequests.take(generationId);
    PromptSubmission request = co_await RetryRequests::expand(std::move(kept));
    if (!self)
        co_return;
    m_requests.insert(generationId, request);
    startJob(generationId, projectId, request, address);
    if (alive(self)) {
        FinishWait finish{this, generationId}; // named: GCC 12 destroys a braced temporary twice
        co_await finish;
    }
}

QCoro::Task<void> HomeController::_refreshProjects(std::optional<QString> selectId)
{
    QPointer<HomeController> self(this);
    const QList<ProjectItem> projects = co_await database()->getAllProjects();
    if (!alive(self))
        co_return;
    m_projectItems = projects;
    m_projectItems.removeIf([this](const ProjectItem &project) { return m_deletingProjects.contains(project.id); });
    const QString wanted = selectId ? *selectId : (m_currentProject ? m_currentProject->id : QString());
    std::optional<ProjectItem> current;
    for (const ProjectItem &project : std::as_const(m_projectItems)) {
        if (project.id == wanted) {
            current = project;
            break;
        }
    }
    if (!current && selectId && !m_projectItems.isEmpty())
        current = m_projectItems.first();
    m_currentProject = current;
    emit projectsChanged();
}

QCoro::Task<void> HomeController::refreshProject(QString projectId)
{
    QPointer<HomeController> self(this);
    const std::optional<ProjectItem> row = co_await database()->getProject(projectId);
    if (!alive(self))
        co_return;
    if (!row) {
        // Gone meanwhile: the list is read again.
        const std::optional<QString> selectId = m_currentProject ? std::optional<QString>(m_currentProject->id)
                                                                 : std::nullopt;
        co_await _refreshProjects(selectId);
        co_return;
    }
    m_projectItems.removeIf([&](const ProjectItem &project) { return project.id == projectId; });
    // Its place among the others as the library lists them: the newest change first.
    const auto place = std::find_if(m_projectItems.cbegin(), m_projectItems.cend(),
                                    [&](const ProjectItem &project) { return project.updatedAt <= row->updatedAt; });
    m_projectItems.insert(place, *row);
    if (m_currentProject && m_currentProject->id == projectId)
        m_currentProject = *row;
    emit projectsChanged();
}

QCoro::Task<void> HomeController::_loadGenerations()
{
    QHash<QString, QByteArray> none; // named: GCC 12 destroys a braced temporary twice
    co_await reloadGenerations(std::move(none), false);
}

QCoro::Task<void> HomeController::_refreshGenerations(QString changedId)
{
    QHash<QString, QByteArray> known;
    if (m_currentProject) {
        for (const auto &item : std::as_const(m_generationItems)) {
            if (item->id != changedId && item->projectId == m_currentProject->id && item->imagePath && item->imageBytes)
                known.insert(*item->imagePath, *item->imageBytes);
        }
    }
    co_await reloadGenerations(std::move(known), true);
}

QCoro::Task<void> HomeController::refreshStored(QString generationId)
{
    QPointer<HomeController> self(this);
    if (m_feedReads > 0 || !generation(generationId)) {
        co_await _refreshGenerations(generationId);
        co_return;
    }
    const quint64 load = m_loadSequence;
    const std::optional<GenerationItem> record = co_await database()->getGeneration(generationId);
    // A read of the feed begun meanwhile began after the store: its rows hold the outcome.
    if (!alive(self) || load != m_loadSequence)
        co_return;
    if (!record) {
        co_await _refreshGenerations(generationId);
        co_return;
    }
    const auto place = std::find_if(m_generationItems.begin(), m_generationItems.end(),
                                    [&](const auto &item) { return item->id == generationId; });
    if (place == m_generationItems.end() || (*place)->projectId != record->projectId)
        co_return;
    QList<GenerationItem> one{*record}; // named: GCC 12 destroys a braced temporary twice
    *place = adopt(std::move(one)).first();
    emit generationChanged(generationId);
    _scrollToBottom();
}

QCoro::Task<void> HomeController::reloadGenerations(QHash<QString, QByteArray> known, bool held)
{
    QPointer<HomeController> self(this);
    if (!m_currentProject)
        co_return;
    ++m_feedReads;
    const auto readDone = qScopeGuard([self] {
        if (self)
            --self->m_feedReads;
    });
    const QString projectId = m_currentProject->id;
    // Only the newest reload is applied: an older one can end later (media loading).
    const quint64 load = ++m_loadSequence;
    // The stretch the feed holds goes on from its first row; a feed of another project, or
    // one that has read nothing yet, starts again from the newest page.
    const std::optional<FeedPlace> start = m_feedProjectId == projectId ? m_feedStart : std::nullopt;
    GenerationPage page;
    if (held && start)
        page = co_await database()->getGenerationsFrom(projectId, start, std::move(known));
    else
        page = co_await database()->getGenerationPage(projectId, std::nullopt, m_options.feedPageRows,
                                                      std::move(known));
    if (!alive(self) || load != m_loadSequence || !m_currentProject || m_currentProject->id != projectId)
        co_return;
    QList<std::shared_ptr<GenerationItem>> feed = adopt(std::move(page.items));
    // A generation of this project pressed while the rows were read may be missing from
    // them (its row was stored after the read began): it stays at the feed's end. One
    // older than the stretch read belongs to a page not read.
    const qint64 stretchStart = page.start ? page.start->timestampMs : 0;
    for (const auto &item : std::as_const(m_generationItems)) {
        if (item->projectId != projectId || !m_pendingIds.contains(item->id)
            || item->timestamp.toMSecsSinceEpoch() < stretchStart)
            continue;
        const auto read = std::find_if(feed.crbegin(), feed.crend(),
                                       [&](const auto &row) { return row->id == item->id; });
        if (read == feed.crend())
            feed.append(item);
    }
    m_generationItems = std::move(feed);
    m_feedProjectId = projectId;
    m_feedStart = page.start;
    m_olderLeft = page.olderLeft;
    emit generationsChanged();
    _scrollToBottom();
}

bool HomeController::canLoadOlderGenerations() const
{
    return !m_disposed && m_olderLeft && !m_readingOlder && m_feedStart && m_currentProject
           && m_currentProject->id == m_feedProjectId;
}

QCoro::Task<void> HomeController::_loadOlderGenerations()
{
    QPointer<HomeController> self(this);
    if (!canLoadOlderGenerations())
        co_return;
    const QString projectId = m_feedProjectId;
    const FeedPlace before = *m_feedStart;
    const quint64 load = m_loadSequence;
    m_readingOlder = true;
    GenerationPage page;
    try {
        page = co_await database()->getGenerationPage(projectId, before, m_options.feedPageRows);
    } catch (...) {
        if (self)
            self->m_readingOlder = false;
        throw;
    }
    if (!self)
        co_return;
    m_readingOlder = false;
    if (!alive(self))
        co_return;
    if (load != m_loadSequence || m_feedProjectId != projectId || m_feedStart != before) {
        // The feed looked at its view after that read while this one still ran, when no
        // older page could be asked for: it looks again now.
        emit olderPageDropped();
        co_return;
    }
    // A row shown already (a generation of this run stored with an earlier time, after the
    // clock went back) keeps its item; only a shown row of the page's times can be one.
    QSet<QString> shown;
    for (const auto &item : std::as_const(m_generationItems)) {
        if (item->timestamp.toMSecsSinceEpoch() <= before.timestampMs)
            shown.insert(item->id);
    }
    if (!shown.isEmpty())
        page.items.removeIf([&](const GenerationItem &item) { return shown.contains(item.id); });
    QList<std::shared_ptr<GenerationItem>> feed = adopt(std::move(page.items));
    feed.append(m_generationItems);
    m_generationItems = std::move(feed);
    m_feedStart = page.start;
    m_olderLeft = page.olderLeft;
    emit generationsChanged();
}

QList<std::shared_ptr<GenerationItem>> HomeController::adopt(QList<GenerationItem> records) const
{
    // The records stay where the read put them, in one block that the feed's items point
    // into: a page is not moved record by record into new memory.
    const auto block = std::make_shared<QList<GenerationItem>>(std::move(records));
    QList<std::shared_ptr<GenerationItem>> feed;
    feed.reserve(block->size());
    for (GenerationItem &stored : *block) {
        std::shared_ptr<GenerationItem> item(block, &stored);
        const auto state = m_cloudStates.constFind(item->id);
        if (state != m_cloudStates.cend())
            state->applyTo(*item);
        const auto inputs = m_inputs.constFind(item->id);
        if (inputs != m_inputs.cend())
            inputs->applyTo(*item);
        // A retry in flight shows as generating until its answer is stored.
        if (m_retrying.contains(item->id)) {
            item->status = GenerationStatus::generating;
            item->errorMessage.reset();
        }
        feed.append(std::move(item));
    }
    return feed;
}

void HomeController::_scrollToBottom()
{
    emit scrollToBottomRequested();
}
