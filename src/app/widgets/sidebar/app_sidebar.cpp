// The workspace's side panel.
#include "widgets/sidebar/app_sidebar.h"

AppSidebar::AppSidebar(bool isCollapsed, QList<ProjectItem> projectItems,
                       std::optional<QString> selectedProjectId,
                       std::function<void()> onCreateNewProject,
                       std::function<void()> onCreateNewVoiceProject,
                       std::function<void()> onCreateNewVideoProject,
                       std::function<void()> onCreateNewImageProject,
                       std::function<void()> onCreateNewEnhanceProject,
                       std::function<void(SidebarTab)> onTabChanged,
                       std::function<void(QString)> onProjectSelected,
                       std::function<void(QString, QString)> onRenameProject,
                       std::function<void(ProjectItem)> onTogglePin,
                       std::function<void(ProjectItem)> onDeleteProject,
                       std::function<void()> onExpand,
                       std::function<void(VideoTemplate)> onVideoTemplateSelected,
                       std::function<void(QString)> onVideoModelSelected,
                       std::function<void(ImageTemplate)> onImageTemplateSelected,
                       std::function<void(QString)> onImageModelSelected,
                       std::function<void(QString)> onEnhancerModelSelected,
                       std::function<void()> onOpenCloud, SidebarTab selectedTab,
                       QWidget *parent)
    : QWidget(parent)
    , onCreateNewProject(std::move(onCreateNewProject))
    , onCreateNewVoiceProject(std::move(onCreateNewVoiceProject))
    , onCreateNewVideoProject(std::move(onCreateNewVideoProject))
    , onCreateNewImageProject(std::move(onCreateNewImageProject))
    , onCreateNewEnhanceProject(std::move(onCreateNewEnhanceProject))
    , onTabChanged(std::move(onTabChanged))
    , onProjectSelected(std::move(onProjectSelected))
    , onRenameProject(std::move(onRenameProject))
    , onTogglePin(std::move(onTogglePin))
    , onDeleteProject(std::move(onDeleteProject))
    , onExpand(std::move(onExpand))
    , onVideoTemplateSelected(std::move(onVideoTemplateSelected))
    , onVideoModelSelected(std::move(onVideoModelSelected))
    , onImageTemplateSelected(std::move(onImageTemplateSelected))
    , onImageModelSelected(std::move(onImageModelSelected))
    , onEnhancerModelSelected(std::move(onEnhancerModelSelected))
    , onOpenCloud(std::move(onOpenCloud))
{
    setObjectName(QStringLiteral("appSidebar"));
    setInputs(isCollapsed, projectItems, selectedProjectId, selectedTab);
}

AppSidebar::~AppSidebar() = default;

void AppSidebar::setInputs(bool isCollapsed, const QList<ProjectItem> &projectItems,
                           const std::optional<QString> &selectedProjectId, SidebarTab selectedTab)
{
    m_isCollapsed = isCollapsed;
    m_projectItems = projectItems;
    m_selectedProjectId = selectedProjectId;
    m_selectedTab = selectedTab;
    setFixedWidth(isCollapsed ? 72 : 300);
}
