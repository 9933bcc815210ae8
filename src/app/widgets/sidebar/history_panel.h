#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/project_action.h"
#include "models/project_item.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SidebarProjectTile;

// The side panel's history: the new-project button, the title search and the list of
// pinned and other projects. New inputs update the rows in place: the search text and
// a rename in progress survive. Only the rows in view are made; a row, once made, is
// kept by its project's id for as long as the project is in the list.
class HistoryPanel : public QWidget
{
    Q_OBJECT
public:
    HistoryPanel(std::function<void()> onCreateNewProject, std::function<void(QString)> onProjectSelected,
                 std::function<void(QString, QString)> onRenameProject, std::function<void(ProjectItem)> onTogglePin,
                 std::function<void(ProjectItem)> onDeleteProject, QWidget *parent = nullptr);
    ~HistoryPanel() override;

    void setProjects(const QList<ProjectItem> &projectItems, const std::optional<QString> &selectedProjectId);

    // The projects of `list` whose lower-cased title contains `query` (all of them for an
    // empty query), in list order.
    static QList<ProjectItem> _visible(const QList<ProjectItem> &list, const QString &query);
    void _onProjectAction(ProjectAction action, const ProjectItem &project);

    QString searchQuery() const { return _searchQuery; }
    QLineEdit *searchField() const { return _searchController; }
    QPushButton *newButton() const { return m_newButton; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // What the list shows, top to bottom: section headers as their label, project rows
    // as their title, the empty text as itself.
    QStringList shownRows() const;
    // The row of a project, made when it is (or was) in view; null otherwise.
    SidebarProjectTile *tileFor(const QString &projectId) const { return m_tiles.value(projectId); }
    // Rows made so far (the rest are made when they scroll into view).
    int madeTiles() const { return int(m_tiles.size()); }

    std::function<void()> onCreateNewProject;
    std::function<void(QString)> onProjectSelected;
    std::function<void(QString, QString)> onRenameProject;
    std::function<void(ProjectItem)> onTogglePin;
    std::function<void(ProjectItem)> onDeleteProject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        enum Kind { header, tile, empty } kind;
        int project = -1; // index into m_projects for a tile
        bool pinnedList = false;
        QLabel *label = nullptr;
        int y = 0;
        int height = 0;
    };

    void rebuildRows();
    void placeRows();
    SidebarProjectTile *tileForRow(const Row &row);

    QList<ProjectItem> m_projects;
    // The titles lower-cased, made when a search first needs them.
    QStringList m_lowerTitles;
    std::optional<QString> m_selectedProjectId;
    QString _searchQuery;

    QPushButton *m_newButton = nullptr;
    QLineEdit *_searchController = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_pinnedHeader = nullptr;
    QLabel *m_recentHeader = nullptr;
    QLabel *m_emptyText = nullptr;
    QList<Row> m_rows;
    QHash<QString, SidebarProjectTile *> m_tiles;
    QList<SidebarProjectTile *> m_shownTiles;
};
