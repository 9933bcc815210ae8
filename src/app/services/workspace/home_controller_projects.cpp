// The workspace controller's project operations: new projects of each kind, projects
// started from templates, select, rename, pin and delete, and the tab changes around them.
#include "services/workspace/home_controller.h"

#include <QDateTime>

#include <exception>

#include "models/epoch_id_source.h"
#include "services/common/diagnostics.h"
#include "services/library/database_service.h"
#include "services/net/start_detached.h"

// Creates, selects, renames, pins and deletes projects and switches tabs around them. A new
// project passes from _handleCreateNewProject through _createProject to _createTemplateProject,
// which stores the row, then refreshes the list with it selected and loads the generations.
// Deleting instead takes the project off the list before the library is asked and refreshes the
// list on failure. The selected tab, the loaded generations and m_templatesDismissed together
// decide whether templates show.
QString HomeController::projectTitlePrefix(ProjectKind kind)
{
    switch (kind) {
    case ProjectKind::creation:
        return QStringLiteral("New Creation ");
    case ProjectKind::image:
        return QStringLiteral("Image Project ");
    case ProjectKind::video:
        return QStringLiteral("Video Project ");
    case ProjectKind::voice:
        return QStringLiteral("Voice Project ");
    case ProjectKind::enhancement:
        return QStringLiteral("Enhancement ");
    }
    // The switch has no default, so a compiler can warn about a kind without a case; this line
    // only serves values outside the enum.
    return {};
}

// A creation project has no tab of its own and opens on the image tab.
SidebarTab HomeController::projectTab(ProjectKind kind)
{
    switch (kind) {
    case ProjectKind::creation:
    case ProjectKind::image:
        return SidebarTab::image;
    case ProjectKind::video:
        return SidebarTab::video;
    case ProjectKind::voice:
        return SidebarTab::voice;
    case ProjectKind::enhancement:
        return SidebarTab::enhancer;
    }
    return SidebarTab::image;
}

bool HomeController::projectDismissesTemplates(ProjectKind kind)
{
    return kind == ProjectKind::enhancement;
}

// With three projects listed, a new image project is titled "Image Project 4". The number can
// repeat after a deletion; projects are told apart by id, not by title.
QCoro::Task<std::optional<ProjectItem>> HomeController::_createProject(ProjectKind kind)
{
    // The number is taken before anything is awaited: the list as the user sees it.
    const QString title = projectTitlePrefix(kind) + QString::number(m_projectItems.size() + 1);
    co_return co_await _createTemplateProject(title);
}

// An empty result means that the workspace or the library went during a wait, not that nothing was
// stored: the row may already have been inserted.
QCoro::Task<std::optional<ProjectItem>> HomeController::_createTemplateProject(QString title)
{
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    if (!alive(self) || !db)
        co_return std::nullopt;
    ProjectItem project;
    project.id = co_await unusedProjectId();
    // Finding an unused id is itself a wait, so both pointers are tested again before the insert.
    if (!alive(self) || !db)
        co_return std::nullopt;
    project.title = title;
    project.createdAt = project.updatedAt = QDateTime::currentDateTime();
    co_await db->insertProject(project);
    if (!alive(self))
        co_return std::nullopt;
    const std::optional<QString> selectId = project.id;
    co_await _refreshProjects(selectId);
    if (!alive(self))
        co_return std::nullopt;
    co_await _loadGenerations();
    if (!alive(self))
        co_return std::nullopt;
    co_return project;
}

void HomeController::_enterNewProject(ProjectKind kind)
{
    if (m_disposed)
        return;
    setSelectedTab(projectTab(kind));
    setTemplatesDismissed(projectDismissesTemplates(kind));
}

void HomeController::_enterTemplateProject(SidebarTab tab)
{
    if (m_disposed)
        return;
    setSelectedTab(tab);
    setTemplatesDismissed(true);
}

QCoro::Task<std::optional<ProjectItem>> HomeController::_handleCreateNewProject(ProjectKind kind)
{
    QPointer<HomeController> self(this);
    std::optional<ProjectItem> project = co_await _createProject(kind);
    // The tab changes only after the project was stored and loaded, so a creation that was cut
    // short leaves the user where they were.
    if (project && alive(self))
        _enterNewProject(kind);
    co_return project;
}

QCoro::Task<void> HomeController::_handleSelectProject(QString projectId)
{
    QPointer<HomeController> self(this);
    if (!alive(self))
        co_return;
    const std::optional<QString> selectId = projectId;
    co_await _refreshProjects(selectId);
    if (!alive(self))
        co_return;
    co_await _loadGenerations();
    if (!alive(self))
        co_return;
    // Cleared after the load, so that the templates are judged by the chosen project's generations
    // and not by those shown before.
    setTemplatesDismissed(false);
}

QCoro::Task<void> HomeController::_handleRename(QString projectId, QString title)
{
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    if (!alive(self) || !db)
        co_return;
    co_await db->updateProjectTitle(projectId, title);
    if (!alive(self))
        co_return;
    co_await _refreshProjects();
}

QCoro::Task<void> HomeController::_handleTogglePin(ProjectItem project)
{
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    if (!alive(self) || !db)
        co_return;
    // The new state is the opposite of what the passed copy says, not of what the library holds
    // now.
    co_await db->toggleProjectPinned(project.id, !project.isPinned);
    if (!alive(self))
        co_return;
    co_await _refreshProjects();
}

// Gives true once the project is deleted and the list rebuilt, and false when the workspace or
// library went or this project is already being deleted. A library failure is thrown to the caller
// after the list has been refreshed.
QCoro::Task<bool> HomeController::_handleDelete(ProjectItem project)
{
    QPointer<HomeController> self(this);
    QPointer<DatabaseService> db(database());
    if (!alive(self) || !db || m_deletingProjects.contains(project.id))
        co_return false;
    // Noted before the first wait, as m_currentProject may be changed or emptied while the library
    // works.
    const bool currentAtPress = m_currentProject && m_currentProject->id == project.id;
    m_deletingProjects.insert(project.id);
    m_projectItems.removeIf([&project](const ProjectItem &listed) { return listed.id == project.id; });
    emit projectsChanged();
    std::exception_ptr failure;
    try {
        co_await db->deleteProject(project.id);
    } catch (...) {
        // A catch block may not contain co_await, so the exception is kept here and thrown again
        // after the refresh.
        failure = std::current_exception();
    }
    if (!alive(self))
        co_return false;
    // Released on success and failure alike, so a project that could not be deleted can be tried
    // again.
    m_deletingProjects.remove(project.id);
    if (failure) {
        // The project's row is still there (it goes last): the list shows it again.
        co_await _refreshProjects();
        std::rethrow_exception(failure);
    }
    if (!db)
        co_return false;
    QList<ProjectItem> projects = co_await db->getAllProjects();
    if (!alive(self) || !db)
        co_return false;
    // Deleting the last project puts an untitled one in its place, which also keeps first() below
    // valid.
    if (projects.isEmpty()) {
        ProjectItem untitled;
        untitled.id = ids().nextId();
        untitled.title = untitledProjectTitle;
        untitled.createdAt = untitled.updatedAt = QDateTime::currentDateTime();
        co_await db->insertProject(untitled);
        if (!alive(self))
            co_return false;
        projects = {untitled};
    }
    // A list read meanwhile leaves no project current while this one is being deleted.
    const bool wasCurrent = m_currentProject ? m_currentProject->id == project.id : currentAtPress;
    m_projectItems = projects;
    // If the user chose another project during the wait, that one stays current and its
    // generations are not loaded again.
    if (wasCurrent)
        m_currentProject = projects.first();
    emit projectsChanged();
    if (wasCurrent) {
        co_await _loadGenerations();
        if (!alive(self))
            co_return false;
    }
    co_return true;
}

void HomeController::_handleTabChanged(SidebarTab tab)
{
    if (m_disposed)
        return;
    if (tab == SidebarTab::cloud) {
        _handleOpenCloud();
        return;
    }
    setSelectedTab(tab);
    setTemplatesDismissed(false);
}

// Changes only the tab and the mode field. The address and the stored setting follow in
// _handleCloudReady, which must force the switch because the mode already reads cloud by then.
void HomeController::_handleOpenCloud()
{
    if (m_disposed)
        return;
    setSelectedTab(SidebarTab::cloud);
    setExecutionModeField(StudioExecutionMode::cloud);
}

void HomeController::_handleCloudReady()
{
    if (m_disposed)
        return;
    // Started, not awaited: it reports its own storage failures; nothing else may escape.
    startDetached(
        [](QPointer<HomeController> self) -> QCoro::Task<void> {
            try {
                // The controller arrives as a parameter, not a capture: captures live in the
                // temporary lambda, which is gone after this statement, while parameters are
                // copied into the coroutine's frame.
                if (self)
                    co_await self->_setExecutionMode(StudioExecutionMode::cloud, true);
            } catch (const std::exception &error) {
                Diagnostics::log("HomeController",
                                 QStringLiteral("Switching to cloud failed: ") + QString::fromUtf8(error.what()));
            }
        }(QPointer<HomeController>(this)),
        "HomeController", "Loading the projects");
    // Comes after the switch was started: a QCoro task runs at once up to its first wait, so this
    // replaces the cloud tab that _setExecutionMode selects when no gateway is known.
    setSelectedTab(SidebarTab::image);
}

bool HomeController::_shouldShowImageTemplates() const
{
    // Templates fill an empty image tab only: one loaded generation or an earlier dismissal hides
    // them.
    return m_selectedTab == SidebarTab::image && m_generationItems.isEmpty() && !m_templatesDismissed;
}

bool HomeController::_shouldShowVideoTemplates() const
{
    return m_selectedTab == SidebarTab::video && m_generationItems.isEmpty() && !m_templatesDismissed;
}
