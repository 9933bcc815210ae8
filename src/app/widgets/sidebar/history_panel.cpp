// The side panel's project history: new project, title search and the project rows.
#include "widgets/sidebar/history_panel.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/sidebar/project_slots.h"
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
    // The rows shown follow their projects to their new places; the row of a project that
    // left the list is freed.
    followProjects(m_slots, m_slotOf, m_projects);
    for (int i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i].id.isEmpty() && m_slots[i].project < 0)
            freeSlot(i);
    rebuildRows();
}

void HistoryPanel::rebuildRows()
{
    m_rows.clear();
    m_labelRows.clear();
    m_rowOfProject.fill(-1, m_projects.size());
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
    m_rows.reserve(pinned.size() + recent.size() + 3);
    int y = 0;
    auto add = [&](Row row) {
        row.y = y;
        y += row.height;
        if (row.kind == Row::tile)
            m_rowOfProject[row.project] = int(m_rows.size());
        else
            m_labelRows.append(int(m_rows.size()));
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

SidebarProjectTile *HistoryPanel::tileFor(const QString &projectId) const
{
    const int slot = m_slotOf.value(projectId, -1);
    return slot < 0 ? nullptr : m_slots[slot].tile;
}

SidebarProjectTile *HistoryPanel::makeTile(int slot)
{
    // A row widget serves one project after another: what it reports is about the
    // project it shows at that moment.
    auto *tile = new SidebarProjectTile(
        recentIcon, QString(), false, false,
        [this, slot] {
            const QString id = m_slots[slot].id;
            if (!id.isEmpty() && onProjectSelected)
                onProjectSelected(id);
        },
        [this, slot](const QString &title) {
            const QString id = m_slots[slot].id;
            if (!id.isEmpty() && onRenameProject)
                onRenameProject(id, title);
        },
        [this, slot](ProjectAction action) {
            const int project = m_slots[slot].project;
            if (project < 0)
                return;
            const ProjectItem chosen = m_projects[project];
            _onProjectAction(action, chosen);
        },
        m_list);
    // Tab and Shift+Tab bring the row they reach into view, also from outside the list
    // (Tab from the search, Shift+Tab from what follows the list).
    tile->onKeyboardFocus = [this, tile] { m_scroll->ensureWidgetVisible(tile); };
    tile->hide();
    return tile;
}

void HistoryPanel::freeSlot(int slot)
{
    Slot &s = m_slots[slot];
    m_slotOf.remove(s.id);
    s.id.clear();
    s.project = -1;
    s.tile->release();
}

bool HistoryPanel::hasFocusWithin(const SidebarProjectTile *tile) const
{
    for (const QWidget *focus : {QApplication::focusWidget(), window()->focusWidget()})
        if (focus && (focus == tile || tile->isAncestorOf(focus)))
            return true;
    return false;
}

bool HistoryPanel::isBusy(const SidebarProjectTile *tile) const
{
    return tile->isEditing() || tile->isMenuOpen() || hasFocusWithin(tile);
}

void HistoryPanel::placeRows()
{
    // Placing can move the focus (a focused row that left the list is hidden), which can
    // scroll the list and ask for another placing: that one follows this one.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    for (int round = 0; round < 4; ++round) {
        m_placeAgain = false;
        placeRowsOnce();
        if (!m_placeAgain)
            break;
    }
    m_placing = false;
}

void HistoryPanel::placeRowsOnce()
{
    const int width = m_scroll->viewport()->width();
    const int top = m_scroll->verticalScrollBar()->value();
    // Half a screen ahead and behind, so a scroll step finds its rows placed, and Tab
    // from the last row in view finds the next one.
    const int height = m_scroll->viewport()->height();
    const int from = top - height / 2;
    const int to = top + height + height / 2;

    for (int r : std::as_const(m_labelRows)) {
        const Row &row = m_rows[r];
        row.label->setGeometry(4, row.y, qMax(0, width - 8), row.height);
    }

    // The project rows to show, top to bottom: those near the view, and those kept where
    // they are by the focus, a menu or a rename, with the rows beside a focused one (Tab
    // and Shift+Tab go on from it to them).
    QList<int> wanted;
    auto first = std::partition_point(m_rows.cbegin(), m_rows.cend(),
                                      [from](const Row &row) { return row.y + row.height < from; });
    for (auto it = first; it != m_rows.cend() && it->y <= to; ++it)
        if (it->kind == Row::tile)
            wanted.append(int(it - m_rows.cbegin()));
    bool kept = false;
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.project < 0 || !isBusy(slot.tile))
            continue;
        const int r = m_rowOfProject[slot.project];
        if (r < 0)
            continue;
        kept = true;
        wanted.append(r);
        if (!hasFocusWithin(slot.tile))
            continue;
        for (int step : {-1, 1}) {
            int beside = r + step;
            while (beside >= 0 && beside < m_rows.size() && m_rows[beside].kind != Row::tile)
                beside += step;
            if (beside >= 0 && beside < m_rows.size())
                wanted.append(beside);
        }
    }
    if (kept) {
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    }

    // Rows whose project is no longer wanted are freed, unless busy (a row in rename that
    // the search leaves out stays with its project, hidden, and keeps its text).
    auto isWanted = [&wanted, this](int project) {
        const int r = m_rowOfProject[project];
        return r >= 0 && std::binary_search(wanted.cbegin(), wanted.cend(), r);
    };
    QList<int> free;
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.project >= 0 && !isWanted(slot.project) && !isBusy(slot.tile))
            freeSlot(i);
        if (slot.project < 0)
            free.append(i);
    }

    QList<SidebarProjectTile *> shown;
    shown.reserve(wanted.size());
    for (int r : std::as_const(wanted)) {
        const Row &row = m_rows[r];
        const ProjectItem &p = m_projects[row.project];
        int slot = m_slotOf.value(p.id, -1);
        if (slot < 0) {
            if (free.isEmpty()) {
                m_slots.append(Slot{});
                m_slots.last().tile = makeTile(int(m_slots.size()) - 1);
                slot = int(m_slots.size()) - 1;
            } else {
                slot = free.takeLast();
            }
            m_slots[slot].id = p.id;
            m_slots[slot].project = row.project;
            m_slotOf.insert(p.id, slot);
        }
        SidebarProjectTile *tile = m_slots[slot].tile;
        const bool selected = m_selectedProjectId && *m_selectedProjectId == p.id;
        tile->setInputs(row.pinnedList ? pinnedIcon : recentIcon, p.title, p.isPinned, selected);
        tile->setGeometry(0, row.y, width, SidebarProjectTile::rowHeight);
        shown.append(tile);
    }

    // The rows shown follow the search field in the Tab order, each row with its button,
    // so Tab from the search walks the list top to bottom and then leaves it.
    QWidget *previous = _searchController;
    for (SidebarProjectTile *tile : std::as_const(shown)) {
        previous = tile->followInTabOrder(previous);
        if (tile->isHidden())
            tile->show();
    }
    for (const Slot &slot : std::as_const(m_slots))
        if (!slot.tile->isHidden() && !shown.contains(slot.tile))
            slot.tile->hide();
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
