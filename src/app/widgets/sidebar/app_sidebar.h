#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/image_template.h"
#include "models/project_item.h"
#include "models/sidebar_tab.h"
#include "models/video_template.h"

// The workspace's side panel: the narrow rail or the full panel with its tabs, the
// account card, the project history and one panel per mode.
class AppSidebar : public QWidget
{
    Q_OBJECT
public:
    // The inputs in their documented order (the optional callback the workspace leaves
    // unset is not offered).
    AppSidebar(bool isCollapsed, QList<ProjectItem> projectItems,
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
               QWidget *parent = nullptr);
    ~AppSidebar() override;

    // A rebuild of the workspace: new values for the data inputs, applied in place (the
    // search text, a rename in progress and the panels' own state survive).
    void setInputs(bool isCollapsed, const QList<ProjectItem> &projectItems,
                   const std::optional<QString> &selectedProjectId, SidebarTab selectedTab);

    bool isCollapsed() const { return m_isCollapsed; }
    SidebarTab selectedTab() const { return m_selectedTab; }

    std::function<void()> onCreateNewProject;
    std::function<void()> onCreateNewVoiceProject;
    std::function<void()> onCreateNewVideoProject;
    std::function<void()> onCreateNewImageProject;
    std::function<void()> onCreateNewEnhanceProject;
    std::function<void(SidebarTab)> onTabChanged;
    std::function<void(QString)> onProjectSelected;
    std::function<void(QString, QString)> onRenameProject;
    std::function<void(ProjectItem)> onTogglePin;
    std::function<void(ProjectItem)> onDeleteProject;
    std::function<void()> onExpand;
    std::function<void(VideoTemplate)> onVideoTemplateSelected;
    std::function<void(QString)> onVideoModelSelected;
    std::function<void(ImageTemplate)> onImageTemplateSelected;
    std::function<void(QString)> onImageModelSelected;
    std::function<void(QString)> onEnhancerModelSelected;
    std::function<void()> onOpenCloud;

private:
    bool m_isCollapsed = false;
    QList<ProjectItem> m_projectItems;
    std::optional<QString> m_selectedProjectId;
    SidebarTab m_selectedTab = SidebarTab::history;
};
