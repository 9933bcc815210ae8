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
// a rename in progress survive. The list has row widgets only for the rows in view and
// half a screen around them, made as they are first needed and then reused for the rows
// that scroll in: its memory and the work of a scroll step stay the same however many
// projects there are. A row keeps its project while it stays near the view, and while it
// has the focus, its menu open or a rename in progress, wherever the list scrolls.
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
    // The row showing a project now (in view or near it, or kept by its focus, its menu
    // or a rename); null otherwise.
    SidebarProjectTile *tileFor(const QString &projectId) const;
    // Row widgets made so far: the most the list has shown at once, whatever the number
    // of projects.
    int madeTiles() const { return int(m_slots.size()); }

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
    // A row widget and the project it shows (none while it is free).
    struct Slot
    {
        SidebarProjectTile *tile = nullptr;
        QString id;
        int project = -1; // index into m_projects
    };

    void rebuildRows();
    void placeRows();
    void placeRowsOnce();
    SidebarProjectTile *makeTile(int slot);
    void freeSlot(int slot);
    // The row has the focus (or one of its buttons), its menu open or a rename in progress.
    bool isBusy(const SidebarProjectTile *tile) const;
    bool hasFocusWithin(const SidebarProjectTile *tile) const;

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
    // The rows that are labels (headers, the empty text): a few.
    QList<int> m_labelRows;
    // For each project, its row in m_rows; -1 when the search leaves it out.
    QList<int> m_rowOfProject;
    QList<Slot> m_slots;
    // The slot showing each project that has one.
    QHash<QString, int> m_slotOf;
    bool m_placing = false;
    bool m_placeAgain = false;
};
