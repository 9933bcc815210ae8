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

class QScrollArea;
class QToolButton;
class SidebarAvatar;

// The collapsed side panel: the new button, the seven tab icons, every project as an
// icon (in list order, pinned ones included, no search) and the avatar. It only tells
// what was pressed; the side panel calls the workspace. The projects' column has buttons
// only for the projects in view and half a screen around them, reused for the ones that
// scroll in; a button keeps its project while it has the focus.
class SidebarRail : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarRail(QWidget *parent = nullptr);

    // New values, applied in place: a project's button is kept by its id while it shows.
    // The same values again change nothing.
    void setProjects(const QList<ProjectItem> &projects, const std::optional<QString> &selectedProjectId);
    void setSelectedTab(SidebarTab tab);
    void setProfile(const std::optional<CloudUserProfile> &profile);

    QToolButton *newButton() const { return m_new; }
    QToolButton *tabButton(SidebarTab tab) const { return m_tabs.value(int(tab)); }
    // The button showing a project now (in view or near it, or focused); null otherwise.
    QToolButton *projectButton(const QString &id) const;
    QToolButton *avatarButton() const { return m_avatarButton; }
    SidebarAvatar *avatar() const { return m_avatar; }
    // The project buttons' ids, top to bottom.
    QStringList projectIds() const { return m_order; }

signals:
    void newPressed();
    void tabPressed(SidebarTab tab);
    void projectPressed(const QString &id);
    void avatarPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A project button and the project it shows (none while it is free).
    struct Slot
    {
        QToolButton *button = nullptr;
        QString id;
        int project = -1; // index into m_projects
    };
    void placeProjects();
    void showProject(QToolButton *button, const ProjectItem &project);
    bool hasFocus(const QToolButton *button) const;

    QToolButton *m_new = nullptr;
    QList<QToolButton *> m_tabs;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_projectColumn = nullptr;
    QList<Slot> m_slots;
    QHash<QString, int> m_slotOf;
    QStringList m_order;
    // The values last applied.
    QList<ProjectItem> m_projects;
    std::optional<QString> m_selectedProjectId;
    QToolButton *m_avatarButton = nullptr;
    SidebarAvatar *m_avatar = nullptr;
};
