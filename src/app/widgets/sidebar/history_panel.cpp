// The side panel's project history: new project, title search and the project rows.
#include "widgets/sidebar/history_panel.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/sidebar/sidebar_project_tile.h"
#include "widgets/sidebar/sidebar_section_header.h"

namespace {

constexpr int kHeaderHeight = 30;
constexpr int kEmptyHeight = 34;
constexpr int kRowGap = 2;

const QString pinnedIcon = QStringLiteral("folder_special");
const QString recentIcon = QStringLiteral("chat_bubble_outline");

} // namespace

HistoryPanel::HistoryPanel(std::function<void()> onCreateNewProject, std::function<void(QString)> onProjectSelected,
                           std::function<void(QString, QString)> onRenameProject,
                           std::function<void(ProjectItem)> onTogglePin,
                           std::function<void(ProjectItem)> onDeleteProject, QWidget *parent)
    : QWidget(parent), onCreateNewProject(std::move(onCreateNewProject)),
      onProjectSelected(std::move(onProjectSelected)), onRenameProject(std::move(onRenameProject)),
      onTogglePin(std::move(onTogglePin)), onDeleteProject(std::move(onDeleteProject))
{
    setObjectName(QStringLiteral("HistoryPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 6);
    column->setSpacing(10);

    m_newButton = new QPushButton(QStringLiteral("New Creation Chat"), this);
    m_newButton->setObjectName(QStringLiteral("sidebarNewChat"));
    m_newButton->setIcon(MaterialIcons::icon(QStringLiteral("add"), 18, ColorRole::onAccent));
    m_newButton->setIconSize(QSize(18, 18));
    m_newButton->setFont(Typography::font(TextRole::label));
    m_newButton->setFixedHeight(40);
    m_newButton->setCursor(Qt::PointingHandCursor);
    m_newButton->setAccessibleName(m_newButton->text());
    connect(m_newButton, &QPushButton::clicked, this, [this] {
        if (this->onCreateNewProject)
            this->onCreateNewProject();
    });
    column->addWidget(m_newButton);

    _searchController = new QLineEdit(this);
    _searchController->setObjectName(QStringLiteral("sidebarSearch"));
    _searchController->setPlaceholderText(QStringLiteral("Search Chats & Generations"));
    _searchController->setAccessibleName(QStringLiteral("Search Chats & Generations"));
    _searchController->addAction(MaterialIcons::icon(QStringLiteral("search"), 18, ColorRole::sidebarMuted),
                                 QLineEdit::LeadingPosition);
    _searchController->setFixedHeight(38);
    connect(_searchController, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString query = text.trimmed().toLower();
        if (query == _searchQuery)
            return;
        _searchQuery = query;
        rebuildRows();
    });
    column->addWidget(_searchController);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sidebarHistoryScroll"));
    m_scroll->setProperty("role", QStringLiteral("transparent"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus, not the list around them (it scrolls to the focused row).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("sidebarHistoryList"));
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    column->addWidget(m_scroll, 1);

    m_pinnedHeader = sidebarSectionHeader(QStringLiteral("Pinned Chats"), m_list);
    m_recentHeader = sidebarSectionHeader(QStringLiteral("Recent Chats"), m_list);
    m_emptyText = plainLabel(QStringLiteral("No recent chats yet"),
                             {.objectName = QStringLiteral("sidebarHistoryEmpty"), .wrap = false, .parent = m_list});
    QFont italic = Typography::font(TextRole::caption);
    italic.setItalic(true);
    m_emptyText->setFont(italic);
    m_pinnedHeader->hide();
    m_recentHeader->hide();
    m_emptyText->hide();

    rebuildRows();
}

HistoryPanel::~HistoryPanel() = default;

QList<ProjectItem> HistoryPanel::_visible(const QList<ProjectItem> &list, const QString &query)
{
    if (query.isEmpty())
        return list;
    QList<ProjectItem> out;
    for (const ProjectItem &p : list)
        if (p.title.toLower().contains(query))
            out.append(p);
    return out;
}

void HistoryPanel::_onProjectAction(ProjectAction action, const ProjectItem &project)
{
    switch (action) {
    case ProjectAction::share:
        BottomNotice::show(this, QStringLiteral("Share is coming soon."));
        break;
    case ProjectAction::rename:
        // The row renames in place and never reports it here.
        break;
    case ProjectAction::pin:
        if (onTogglePin)
            onTogglePin(project);
        break;
    case ProjectAction::archive:
        BottomNotice::show(this, QStringLiteral("Archive is coming soon."));
        break;
    case ProjectAction::delete_:
        if (onDeleteProject)
            onDeleteProject(project);
        break;
    case ProjectAction::moveToProject:
        BottomNotice::show(this, QStringLiteral("Move to project is coming soon."));
        break;
    }
}

void HistoryPanel::setProjects(const QList<ProjectItem> &projectItems, const std::optional<QString> &selectedProjectId)
{
    if (projectItems == m_projects && selectedProjectId == m_selectedProjectId)
        return;
    m_projects = projectItems;
    m_selectedProjectId = selectedProjectId;
    // The titles are lower-cased when a search first needs them: for a thousand projects
    // that was about a seventh of the frame that first shows them.
    m_lowerTitles.clear();
    QSet<QString> ids;
    if (!m_tiles.isEmpty()) {
        ids.reserve(m_projects.size());
        for (const ProjectItem &p : std::as_const(m_projects))
            ids.insert(p.id);
    }
    // Rows of projects that left the list go with them.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!ids.contains(it.key())) {
            m_shownTiles.removeAll(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    rebuildRows();
}

void HistoryPanel::rebuildRows()
{
    m_rows.clear();
    if (!_searchQuery.isEmpty() && m_lowerTitles.size() != m_projects.size()) {
        m_lowerTitles.reserve(m_projects.size());
        for (const ProjectItem &p : std::as_const(m_projects))
            m_lowerTitles.append(p.title.toLower());
    }
    QList<int> pinned;
    QList<int> recent;
    for (int i = 0; i < m_projects.size(); ++i) {
        if (!_searchQuery.isEmpty() && !m_lowerTitles[i].contains(_searchQuery))
            continue;
        (m_projects[i].isPinned ? pinned : recent).append(i);
    }
    int y = 0;
    auto add = [&](Row row) {
        row.y = y;
        y += row.height;
        m_rows.append(row);
    };
    if (!pinned.isEmpty()) {
        add({Row::header, -1, true, m_pinnedHeader, 0, kHeaderHeight});
        for (int i : pinned)
            add({Row::tile, i, true, nullptr, 0, SidebarProjectTile::rowHeight + kRowGap});
    }
    add({Row::header, -1, false, m_recentHeader, 0, kHeaderHeight});
    if (recent.isEmpty())
        add({Row::empty, -1, false, m_emptyText, 0, kEmptyHeight});
    for (int i : recent)
        add({Row::tile, i, false, nullptr, 0, SidebarProjectTile::rowHeight + kRowGap});
    m_list->setMinimumHeight(y);
    m_list->setMaximumHeight(y);
    m_pinnedHeader->setVisible(!pinned.isEmpty());
    m_recentHeader->show();
    m_emptyText->setVisible(recent.isEmpty());
    placeRows();
}

SidebarProjectTile *HistoryPanel::tileForRow(const Row &row)
{
    const ProjectItem &p = m_projects[row.project];
    const QString &icon = row.pinnedList ? pinnedIcon : recentIcon;
    const bool selected = m_selectedProjectId && *m_selectedProjectId == p.id;
    SidebarProjectTile *tile = m_tiles.value(p.id);
    if (tile) {
        tile->setInputs(icon, p.title, p.isPinned, selected);
        return tile;
    }
    const QString id = p.id;
    tile = new SidebarProjectTile(
        icon, p.title, p.isPinned, selected,
        [this, id] {
            if (onProjectSelected)
                onProjectSelected(id);
        },
        [this, id](const QString &title) {
            if (onRenameProject)
                onRenameProject(id, title);
        },
        [this, id](ProjectAction action) {
            for (const ProjectItem &project : std::as_const(m_projects))
                if (project.id == id) {
                    const ProjectItem chosen = project;
                    _onProjectAction(action, chosen);
                    return;
                }
        },
        m_list);
    m_tiles.insert(id, tile);
    return tile;
}

void HistoryPanel::placeRows()
{
    const int width = m_scroll->viewport()->width();
    const int top = m_scroll->verticalScrollBar()->value();
    // One screen ahead and behind, so a scroll step finds its rows made.
    const int height = m_scroll->viewport()->height();
    const int from = top - height / 2;
    const int to = top + height + height / 2;
    QList<SidebarProjectTile *> shown;
    for (const Row &row : std::as_const(m_rows)) {
        const bool inView = row.y + row.height >= from && row.y <= to;
        if (row.kind != Row::tile) {
            row.label->setGeometry(4, row.y, qMax(0, width - 8), row.height);
            continue;
        }
        if (!inView) {
            // A row in rename that scrolled away stays placed and keeps its text and focus.
            SidebarProjectTile *kept = m_tiles.value(m_projects[row.project].id);
            if (!kept || !kept->isEditing())
                continue;
        }
        SidebarProjectTile *tile = tileForRow(row);
        tile->setGeometry(0, row.y, width, SidebarProjectTile::rowHeight);
        shown.append(tile);
    }
    for (SidebarProjectTile *tile : std::as_const(m_shownTiles))
        if (!shown.contains(tile))
            tile->hide();
    // The rows in view follow the search field in the Tab order, each row with its
    // button, so Tab from the search walks the list top to bottom and then leaves it.
    QWidget *previous = _searchController;
    for (SidebarProjectTile *tile : std::as_const(shown)) {
        tile->show();
        QWidget::setTabOrder(previous, tile);
        previous = tile->lastInTabOrder();
    }
    m_shownTiles = shown;
}

QStringList HistoryPanel::shownRows() const
{
    QStringList out;
    for (const Row &row : m_rows) {
        switch (row.kind) {
        case Row::header:
            out << row.label->accessibleName();
            break;
        case Row::empty:
            out << row.label->text();
            break;
        case Row::tile:
            out << m_projects[row.project].title;
            break;
        }
    }
    return out;
}

bool HistoryPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}
