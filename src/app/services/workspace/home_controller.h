#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/available_model_info.h"
#include "models/generation_item.h"
#include "models/project_item.h"
#include "models/sidebar_tab.h"
#include "models/studio_execution_mode.h"
#include "services/studio_services.h"
#include "services/engine/engine_address.h"
#include "services/library/generation_page.h"
#include "services/workspace/generation_cloud_state.h"
#include "services/workspace/generation_inputs.h"
#include "services/workspace/prompt_submission.h"
#include "services/workspace/retry_requests.h"

class ApiService;
class AuthService;
class CloudApiService;
class DatabaseService;
class EpochIdSource;
class ModelDownloadService;

// The workspace's headless controller: the project list, the feed of the current
// project, the execution mode and the engine and cloud health, and every generation.
// The home screen's widgets draw its state and forward the user's actions to it; it
// tells them about changes through its signals and never touches a widget.
//
// Generations run as GenerationJobs owned by the library database, so an answer that
// arrives after the controller went away is still stored.
class HomeController : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds healthInterval{5000};
        int profileEveryTicks = 3;
        int instancesEveryTicks = 4;
        int offlineAfterFailures = 2;
        // A finished engine video is taken for a generation made up to this long after it.
        std::chrono::seconds videoRecoverySlack{60};
        // The feed reads a project this many rows at a time: the newest on opening, the
        // older ones as it is scrolled toward them.
        int feedPageRows = 100;
    };

    static inline const QString executionModeSetting = QStringLiteral("studio_execution_mode");
    static inline const QString cloudEngineSetting = QStringLiteral("studio_cloud_engine_url");
    static inline const QString firstProjectTitle = QStringLiteral("Cyberpunk Film 4K");
    static inline const QString interruptedText = QStringLiteral(
        "Interrupted: the studio closed before this generation finished.");

    // `services`: the ones it works with (the installed record unless told otherwise).
    explicit HomeController(QObject *parent = nullptr);
    explicit HomeController(StudioServices services, QObject *parent = nullptr);
    ~HomeController() override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    // State for the screen.
    ApiService *apiService() const { return m_apiService; }
    StudioExecutionMode executionMode() const { return m_executionMode; }
    bool engineOnline() const { return m_engineOnline; }
    bool cloudOnline() const { return m_cloudOnline; }
    int healthFailures() const { return m_healthFailures; }
    int tickCount() const { return m_tickCount; }
    bool isLoading() const { return m_isLoading; }
    bool templatesDismissed() const { return m_templatesDismissed; }
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    SidebarTab selectedTab() const { return m_selectedTab; }
    const QList<ProjectItem> &projectItems() const { return m_projectItems; }
    const std::optional<ProjectItem> &currentProject() const { return m_currentProject; }
    // The feed, oldest first; the items are shared with the result bubbles. It holds the
    // newest stretch of the current project read so far (see _loadOlderGenerations).
    const QList<std::shared_ptr<GenerationItem>> &generationItems() const { return m_generationItems; }
    // The current project holds rows older than the feed's first.
    bool hasOlderGenerations() const { return m_olderLeft; }
    // An older stretch can be read now: there is one, and none is being read.
    bool canLoadOlderGenerations() const;
    std::shared_ptr<GenerationItem> generation(const QString &id) const;
    const QMap<QString, AvailableModelInfo> &availableModels() const { return m_availableModels; }
    bool isDisposed() const { return m_disposed; }

    // Plain state changes of the screen.
    void setSelectedTab(SidebarTab tab);
    void setTemplatesDismissed(bool dismissed);
    void setSidebarCollapsed(bool collapsed);
    // The bubble's cloud-library state of a generation: kept by id and put back after
    // every reload.
    void setCloudState(const QString &generationId, const GenerationCloudState &state);
    std::optional<GenerationCloudState> cloudState(const QString &generationId) const;
    // The silent cloud save of a completed cloud generation runs once per id: true the
    // first time it is asked for an id, false ever after.
    bool takeAutoSave(const QString &generationId);

    // Opening: one health tick, the periodic timer and the initial data, none awaited.
    void open();
    // Closing: stops the timer and closes the engine client; generations in flight
    // still store their answers.
    void dispose();

    // The generation flow.
    QCoro::Task<void> _handlePromptSubmit(PromptSubmission submission);
    // Retry is offered only for a failed generation whose request this controller
    // still knows; it replays that request's route and inputs.
    bool canRetry(const QString &generationId) const;
    // The failed requests kept for Retry (bounded in number and bytes).
    RetryRequests &retryRequests() { return m_retryRequests; }
    QCoro::Task<void> _retryItem(QString generationId);
    bool _isModelAvailable(const QString &modelName) const;
    static QString _deriveTitle(const QString &prompt);

    QCoro::Task<void> _refreshProjects(std::optional<QString> selectId = std::nullopt);
    // The current project's newest page of rows becomes the feed.
    QCoro::Task<void> _loadGenerations();
    // The stretch the feed holds, read again after one generation's stored outcome
    // changed: only its media (and that of rows not shown yet) is read again; the others
    // keep the media already loaded.
    QCoro::Task<void> _refreshGenerations(QString changedId);
    // The next older page goes in front of the feed (which keeps its place); nothing when
    // none is left or one is being read. A read of the feed that starts meanwhile wins:
    // the page is then dropped (olderPageDropped), and the feed asks again.
    QCoro::Task<void> _loadOlderGenerations();
    void _scrollToBottom();

    // Start-up, execution mode and health.
    QCoro::Task<void> _loadInitialData();
    QCoro::Task<void> _setExecutionMode(StudioExecutionMode mode, bool force = false);
    // One health tick; it always runs when called.
    QCoro::Task<void> _checkHealth();
    // The timer's tick: skipped (and not counted) while an earlier tick still runs.
    void onHealthTimer();
    bool tickRunning() const { return m_ticksRunning > 0; }
    QCoro::Task<void> _recoverPendingVideo(std::shared_ptr<GenerationItem> item);

    // Projects: the side panel's and the template galleries' operations. Database errors
    // are not caught: a failing step ends the operation and passes the error on.
    enum class ProjectKind { creation, image, video, voice, enhancement };
    // "Image Project " and the like; the title is the prefix and the number of projects
    // listed now plus one (not made unique).
    static QString projectTitlePrefix(ProjectKind kind);
    static SidebarTab projectTab(ProjectKind kind);
    static bool projectDismissesTemplates(ProjectKind kind);
    // Stores a new project of the kind, selects it and loads its (empty) feed; the
    // project, or none when the controller went away meanwhile.
    QCoro::Task<std::optional<ProjectItem>> _createProject(ProjectKind kind);
    // The same for a project titled after a template.
    QCoro::Task<std::optional<ProjectItem>> _createTemplateProject(QString title);
    // The tab and templatesDismissed after a new project of the kind, or after a project
    // started from a template (its tab, templates dismissed).
    void _enterNewProject(ProjectKind kind);
    void _enterTemplateProject(SidebarTab tab);
    // Both steps at once, for callers without a composer to drive in between.
    QCoro::Task<std::optional<ProjectItem>> _handleCreateNewProject(ProjectKind kind);
    QCoro::Task<void> _handleSelectProject(QString projectId);
    QCoro::Task<void> _handleRename(QString projectId, QString title);
    QCoro::Task<void> _handleTogglePin(ProjectItem project);
    // True when it ran to its end with the controller still there (the screen then says
    // so); an empty list afterwards gets "Untitled Project 1". The project leaves the list
    // at once; a second delete of it while the first runs does nothing (false), and a
    // delete that fails puts it back.
    QCoro::Task<bool> _handleDelete(ProjectItem project);
    static inline const QString untitledProjectTitle = QStringLiteral("Untitled Project 1");

    // The side panel's tab: cloud also makes the execution mode cloud (no address change,
    // nothing stored); any other tab clears templatesDismissed.
    void _handleTabChanged(SidebarTab tab);
    void _handleOpenCloud();
    // The cloud screen is ready (or left): cloud execution forced, then the image tab.
    void _handleCloudReady();
    // A template was used (gallery or side panel), or the gallery was left.
    void _handleTemplateUsed() { setTemplatesDismissed(true); }
    // The gallery of the tab is due: its tab, an empty feed and templates not dismissed.
    bool _shouldShowImageTemplates() const;
    bool _shouldShowVideoTemplates() const;

signals:
    void projectsChanged();
    void generationsChanged();
    // One generation's fields changed in place (status, error, cloud state).
    void generationChanged(const QString &generationId);
    void executionModeChanged();
    void engineStatusChanged();
    void cloudStatusChanged();
    void loadingChanged();
    void selectedTabChanged();
    void templatesDismissedChanged();
    void sidebarCollapsedChanged();
    void availableModelsChanged();
    // The composer should reload its model list.
    void composerModelsRefreshRequested();
    // Scroll the feed to its end after the next frame.
    void scrollToBottomRequested();
    // An older page was dropped for a read of the feed that began while it was read: the
    // feed looks whether its view still wants older rows (none could be asked for meanwhile).
    void olderPageDropped();
    // An error toast for the user.
    void errorToast(const QString &message);
    // A job of this controller stored its outcome in the library (before the reloads).
    void generationStored(const QString &generationId, bool success);
    // A submission failed before its generation was stored (a full or read-only
    // library): nothing is kept, and the composer may take the request back.
    void submissionRefused(const PromptSubmission &submission, const QString &message);
    // A job of this controller has stored its outcome and the feed and projects are
    // refreshed.
    void generationFinished(const QString &generationId, bool success);

private:
    // Suspends a submission or retry until its job has reported back (or the
    // controller went away); resumed from the event loop.
    struct FinishWait
    {
        HomeController *controller;
        QString generationId;
        bool await_ready() const noexcept { return !controller->m_pendingIds.contains(generationId); }
        void await_suspend(std::coroutine_handle<> handle) { controller->m_finishWaiters[generationId].append(handle); }
        void await_resume() const noexcept {}
    };
    void resumeWaiters(const QString &generationId);
    // Reads the current project's rows again: the newest page, or with `held` the stretch
    // the feed holds (from its first row on); media `known` by stored path is not read again.
    QCoro::Task<void> reloadGenerations(QHash<QString, QByteArray> known, bool held);
    // One project's row read again into its place in the list (newest change first, as the
    // library lists them), the current project too: after a generation touched or titled
    // it. A project gone meanwhile has the whole list read again.
    QCoro::Task<void> refreshProject(QString projectId);
    // After one of this controller's generations stored its outcome: its record alone is
    // read back into its place in the feed (generationChanged), or, while a read of the
    // feed is on its way or the record is not shown, the stretch the feed holds.
    QCoro::Task<void> refreshStored(QString generationId);
    // Library records as the feed's items: one block that the items point into, with the
    // cloud state, the inputs and a retry in flight put back.
    QList<std::shared_ptr<GenerationItem>> adopt(QList<GenerationItem> records) const;

    // Static: a call through a gone controller would read its freed object.
    static bool alive(const QPointer<HomeController> &self) { return self && !self->m_disposed; }
    DatabaseService *database() const { return m_services.databaseService(); }
    AuthService *auth() const { return m_services.authService(); }
    CloudApiService *cloud() const { return m_services.cloudService(); }
    ModelDownloadService *downloads() const { return m_services.downloadService(); }
    EpochIdSource &ids() const { return m_services.idSource(); }
    EngineAddress &engineAddress() const { return m_services.engineAddress(); }

    void setEngineOnline(bool online);
    void setExecutionModeField(StudioExecutionMode mode);
    // Starts the generation's job at `address` (read when the user pressed).
    void startJob(const QString &generationId, const QString &projectId, const PromptSubmission &submission,
                  const EngineAddress::State &address);
    QCoro::Task<void> onJobFinished(QString generationId, QString projectId, bool success, bool isMock);
    QCoro::Task<QString> unusedProjectId();
    QCoro::Task<void> markInterrupted();
    QCoro::Task<void> refreshModelList();
    QCoro::Task<void> checkInstances();
    void markFailedInMemory(const QString &generationId, const QString &message);
    void forgetUnstored(const QString &generationId);
    // The library stored an outcome: a generation shown here that another workspace's
    // job ran has its record read again (see refreshStored).
    void onLibraryStored(const QString &generationId);
    QCoro::Task<void> refreshAfterOutsideStore(QString generationId);

    StudioServices m_services;
    Options m_options;
    ApiService *m_apiService = nullptr;
    QTimer m_healthTimer;

    StudioExecutionMode m_executionMode = StudioExecutionMode::local;
    bool m_engineOnline = false;
    bool m_cloudOnline = false;
    int m_healthFailures = 0;
    int m_tickCount = 0;
    int m_ticksRunning = 0;
    bool m_sidebarCollapsed = false;
    bool m_isLoading = true;
    bool m_templatesDismissed = false;
    bool m_disposed = false;
    SidebarTab m_selectedTab = SidebarTab::history;
    QList<ProjectItem> m_projectItems;
    std::optional<ProjectItem> m_currentProject;
    QList<std::shared_ptr<GenerationItem>> m_generationItems;
    // Which project's rows the feed holds, where their stretch begins, whether older rows
    // are left, and whether they are being read.
    QString m_feedProjectId;
    std::optional<FeedPlace> m_feedStart;
    bool m_olderLeft = false;
    bool m_readingOlder = false;
    // Reads of the feed's rows (reloadGenerations) on their way.
    int m_feedReads = 0;
    QMap<QString, AvailableModelInfo> m_availableModels;

    // Requests of this controller in flight by generation id, and the failed ones
    // kept for Retry.
    QHash<QString, PromptSubmission> m_requests;
    RetryRequests m_retryRequests;
    // Generations whose job has not reported back yet, and the retries among them.
    QSet<QString> m_pendingIds;
    QSet<QString> m_retrying;
    QHash<QString, QList<std::coroutine_handle<>>> m_finishWaiters;
    quint64 m_loadSequence = 0;
    QHash<QString, GenerationCloudState> m_cloudStates;
    QHash<QString, GenerationInputs> m_inputs;
    QSet<QString> m_autoSaved;
    // Video generations found generating at start-up: left over from an earlier run.
    QSet<QString> m_earlierRunVideos;
    // Projects being deleted: kept out of the list from the press on.
    QSet<QString> m_deletingProjects;
};
