#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "models/cloud_user_profile.h"
#include "models/project_item.h"
#include "models/sidebar_tab.h"

class QToolButton;
class QVBoxLayout;
class SidebarAvatar;

// The collapsed side panel: the new button, the seven tab icons, every project as an
// icon (in list order, pinned ones included, no search) and the avatar. It only tells
// what was pressed; the side panel calls the workspace.
class SidebarRail : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarRail(QWidget *parent = nullptr);

    // New values, applied in place: a project's button is kept by its id. The same values
    // again change nothing.
    void setProjects(const QList<ProjectItem> &projects, const std::optional<QString> &selectedProjectId);
    void setSelectedTab(SidebarTab tab);
    void setProfile(const std::optional<CloudUserProfile> &profile);

    QToolButton *newButton() const { return m_new; }
    QToolButton *tabButton(SidebarTab tab) const { return m_tabs.value(int(tab)); }
    QToolButton *projectButton(const QString &id) const { return m_projectButtons.value(id); }
    QToolButton *avatarButton() const { return m_avatarButton; }
    SidebarAvatar *avatar() const { return m_avatar; }
    // The project buttons' ids, top to bottom.
    QStringList projectIds() const { return m_order; }

signals:
    void newPressed();
    void tabPressed(SidebarTab tab);
    void projectPressed(const QString &id);
    void avatarPressed();

private:
    QToolButton *m_new = nullptr;
    QList<QToolButton *> m_tabs;
    QWidget *m_projectColumn = nullptr;
    QVBoxLayout *m_projectLayout = nullptr;
    QHash<QString, QToolButton *> m_projectButtons;
    QStringList m_order;
    // The values last applied.
    QList<ProjectItem> m_projects;
    std::optional<QString> m_selectedProjectId;
    QToolButton *m_avatarButton = nullptr;
    SidebarAvatar *m_avatar = nullptr;
};
