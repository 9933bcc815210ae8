// The side panel's narrow rail of icons.
#include "widgets/sidebar/sidebar_rail.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "theme/app_style_sheet.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/sidebar/project_slots.h"
#include "widgets/sidebar/sidebar_account.h"
#include "widgets/sidebar/sidebar_tabs.h"

namespace {

// A project's button, and the rows of the column: one button every kProjectPitch pixels.
constexpr int kProjectSize = 40;
constexpr int kProjectGap = 4;
// Row i, counted from 0, starts at y = i * 44, so row 3 sits at 132. The column has no layout: its
// height, the range in view and each button's place come from this pitch.
constexpr int kProjectPitch = kProjectSize + kProjectGap;

// The icons have no text, so `tip` serves as both the tooltip and the accessible name. It is empty
// for the project buttons and the avatar, which get theirs from showProject and setProfile.
QToolButton *railButton(const QString &name, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(20, 20));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

SidebarRail::SidebarRail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarRail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(6);

    m_new = railButton(QStringLiteral("sidebarRailNew"), QStringLiteral("New Chat / Project"), this);
    m_new->setFixedSize(38, 38);
    m_new->setIcon(MaterialIcons::icon(QStringLiteral("add"), 22, ColorRole::onAccent));
    m_new->setIconSize(QSize(22, 22));
    connect(m_new, &QToolButton::clicked, this, &SidebarRail::newPressed);
    column->addWidget(m_new, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    // The buttons are appended in table order: setSelectedTab and tabButton use int(tab) as the
    // index into m_tabs.
    for (const SidebarTabEntry &entry : sidebarTabs()) {
        QToolButton *b = railButton(QStringLiteral("sidebar_rail_") + entry.name, entry.railTooltip, this);
        b->setProperty("role", QStringLiteral("sidebar-rail-tab"));
        b->setProperty("selected", false);
        b->setIcon(MaterialIcons::icon(entry.railIcon, 20, ColorRole::sidebarIcon));
        connect(b, &QToolButton::clicked, this, [this, tab = entry.tab] { emit tabPressed(tab); });
        column->addWidget(b, 0, Qt::AlignHCenter);
        m_tabs.append(b);
    }

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("sidebarRailDivider"));
    divider->setFixedSize(40, 1);
    column->addWidget(divider, 0, Qt::AlignHCenter);

    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("sidebarRailProjects"));
    scroll->setProperty("role", QStringLiteral("transparent"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The column becomes as wide as the viewport, and it scrolls once the minimum height given by
    // setProjects exceeds the viewport's height.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_projectColumn = new QWidget;
    scroll->setWidget(m_projectColumn);
    scroll->viewport()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeProjects(); });
    column->addWidget(scroll, 1);

    m_avatarButton = railButton(QStringLiteral("sidebarRailAvatar"), QString(), this);
    m_avatarButton->setFixedSize(44, 44);
    m_avatar = new SidebarAvatar(32, true, m_avatarButton);
    m_avatar->move(5, 5);
    connect(m_avatarButton, &QToolButton::clicked, this, &SidebarRail::avatarPressed);
    column->addWidget(m_avatarButton, 0, Qt::AlignHCenter);
    setProfile(std::nullopt);
}

void SidebarRail::setProjects(const QList<ProjectItem> &projects, const std::optional<QString> &selectedProjectId)
{
    // The side panel hands over its whole list on every change of its own (a tab, the
    // form): with a thousand projects, walking their buttons again took milliseconds.
    if (projects == m_projects && selectedProjectId == m_selectedProjectId)
        return;
    m_projects = projects;
    m_selectedProjectId = selectedProjectId;
    m_order.clear();
    m_order.reserve(projects.size());
    for (const ProjectItem &p : projects)
        m_order.append(p.id);
    // The buttons shown follow their projects to their new places; the button of a
    // project that left the list is freed.
    followProjects(m_slots, m_slotOf, m_projects);
    for (Slot &slot : m_slots)
        if (slot.project < 0 && !slot.id.isEmpty()) {
            // An id left in the map would still lead to this slot after another project had taken
            // it, so two projects could end up sharing one button.
            m_slotOf.remove(slot.id);
            slot.id.clear();
        }
    const int rows = int(m_projects.size());
    // No gap follows the last row: 3 projects need 3 * 44 - 4 = 128 pixels. An empty list needs 0,
    // not -4.
    m_projectColumn->setMinimumHeight(rows ? rows * kProjectPitch - kProjectGap : 0);
    placeProjects();
}

// The button may serve another project once this one scrolls away, so look it up again after the
// column has scrolled or the list has changed.
QToolButton *SidebarRail::projectButton(const QString &id) const
{
    const int slot = m_slotOf.value(id, -1);
    return slot < 0 ? nullptr : m_slots[slot].button;
}

// While the application is inactive it has no focus widget, but the window still remembers its
// own. Testing both lets a button keep its project while the user is elsewhere.
bool SidebarRail::hasFocus(const QToolButton *button) const
{
    return button == QApplication::focusWidget() || button == window()->focusWidget();
}

void SidebarRail::showProject(QToolButton *b, const ProjectItem &p)
{
    if (b->accessibleName() != p.title) {
        setPlainToolTip(b, p.title);
        b->setAccessibleName(p.title);
    }
    const bool selected = m_selectedProjectId && *m_selectedProjectId == p.id;
    const QString glyph = p.isPinned ? QStringLiteral("folder_special") : QStringLiteral("chat_bubble_outline");
    // A pinned, selected project gives "folder_special/1". The key is kept on the button because
    // two icons cannot be compared by what they draw, and this runs for each placed button on
    // every scroll step.
    const QString key = glyph + (selected ? QStringLiteral("/1") : QStringLiteral("/0"));
    if (b->property("iconKey").toString() != key) {
        b->setProperty("iconKey", key);
        b->setIcon(MaterialIcons::icon(glyph, 20, selected ? ColorRole::accentDeep : ColorRole::sidebarMuted));
    }
    AppStyleSheet::setStyleProperty(b, "selected", selected);
}

// Collects the wanted rows, frees the slots of other rows, gives each wanted project a slot, then
// sets the Tab order and visibility. Freeing comes before giving, so the slots scrolled out serve
// the rows scrolled in. A free slot has project -1, an empty id and no entry in m_slotOf.
void SidebarRail::placeProjects()
{
    const int top = m_scroll->verticalScrollBar()->value();
    const int height = m_scroll->viewport()->height();
    const int count = int(m_projects.size());
    // Half a screen ahead and behind, so a scroll step finds its buttons placed, and Tab
    // from the last one in view finds the next.
    const int first = qBound(0, (top - height / 2) / kProjectPitch, count);
    // `last` is one past the end. With top 440 and height 400, first is 240 / 44 = 5 and last is
    // 1040 / 44 + 1 = 24: rows 5 to 23 are wanted while 10 to 19 are in view. The bounds hold at
    // both ends of the list.
    const int last = qBound(0, (top + height + height / 2) / kProjectPitch + 1, count);
    QList<int> wanted;
    for (int i = first; i < last; ++i)
        wanted.append(i);
    // A focused button keeps its project wherever the column scrolls, with the ones
    // beside it (Tab and Shift+Tab go on from it to them).
    bool kept = false;
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.project < 0 || !hasFocus(slot.button))
            continue;
        kept = true;
        for (int i : {slot.project - 1, slot.project, slot.project + 1})
            if (i >= 0 && i < count)
                wanted.append(i);
    }
    if (kept) {
        // The rows around the focus were appended out of order. The binary search below needs them
        // ascending, and a repeated row would put its button into `shown` twice.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    }
    QList<int> free;
    for (int s = 0; s < m_slots.size(); ++s) {
        Slot &slot = m_slots[s];
        if (slot.project >= 0 && !std::binary_search(wanted.cbegin(), wanted.cend(), slot.project)
            && !hasFocus(slot.button)) {
            m_slotOf.remove(slot.id);
            slot.id.clear();
            slot.project = -1;
        }
        if (slot.project < 0)
            free.append(s);
    }
    const int x = (m_scroll->viewport()->width() - kProjectSize) / 2;
    QList<QToolButton *> shown;
    for (int i : std::as_const(wanted)) {
        const ProjectItem &p = m_projects[i];
        int s = m_slotOf.value(p.id, -1);
        if (s < 0) {
            if (free.isEmpty()) {
                s = int(m_slots.size());
                QToolButton *b = railButton(QStringLiteral("sidebarRailProject"), QString(), m_projectColumn);
                b->setProperty("role", QStringLiteral("sidebar-rail-project"));
                b->hide();
                b->installEventFilter(this);
                // The slot's index is captured, not a project, because the button serves one
                // project after another. This method only appends slots, so the index stays valid.
                connect(b, &QToolButton::clicked, this, [this, s] {
                    // This is a copy, as a receiver that calls setProjects may clear the slot's id
                    // while the signal is still being delivered.
                    const QString id = m_slots[s].id;
                    if (!id.isEmpty())
                        emit projectPressed(id);
                });
                m_slots.append(Slot{b, QString(), -1});
            } else {
                s = free.takeLast();
            }
            m_slots[s].id = p.id;
            m_slotOf.insert(p.id, s);
        }
        m_slots[s].project = i;
        QToolButton *b = m_slots[s].button;
        showProject(b, p);
        b->move(x, i * kProjectPitch);
        shown.append(b);
    }
    // The project buttons follow the tab icons in the Tab order, top to bottom.
    QWidget *previous = m_tabs.last();
    for (QToolButton *b : std::as_const(shown)) {
        QWidget::setTabOrder(previous, b);
        previous = b;
        if (b->isHidden())
            b->show();
    }
    // Slots left free keep their buttons for later scrolling; while hidden, these cannot be
    // reached with Tab.
    for (const Slot &slot : std::as_const(m_slots))
        if (!slot.button->isHidden() && !shown.contains(slot.button))
            slot.button->hide();
}

// Watches the viewport, whose height decides how many rows are wanted, and each project button.
// The base class's result is returned, so the events still reach their targets.
bool SidebarRail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeProjects();
    // Tab and Shift+Tab bring the button they reach into view, also from outside the column.
    if (event->type() == QEvent::FocusIn && watched->parent() == m_projectColumn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A click leaves the column where it is. If the view does scroll, the bar's valueChanged
        // runs placeProjects, which keeps the newly focused button and places its neighbours for
        // the next Tab.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            m_scroll->ensureWidgetVisible(static_cast<QWidget *>(watched));
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarRail::setSelectedTab(SidebarTab tab)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool selected = i == int(tab);
        QToolButton *b = m_tabs[i];
        // The property records what the button shows now, so a change of tab touches just the
        // button losing the selection and the one gaining it.
        if (b->property("selected").toBool() == selected)
            continue;
        b->setIcon(MaterialIcons::icon(sidebarTabs()[i].railIcon, 20,
                                       selected ? ColorRole::accentDeep : ColorRole::sidebarIcon));
        b->setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        AppStyleSheet::setStyleProperty(b, "selected", selected);
    }
}

// A name "Ana" with 120 credits gives "Ana — 120 Credits". The constructor calls this with no
// profile, so the button has a tooltip and an accessible name from the start.
void SidebarRail::setProfile(const std::optional<CloudUserProfile> &profile)
{
    // Built in one step: a name that holds "%1" must stay as it is.
    const QString tip = SidebarAccount::railName(profile) + QStringLiteral(" \u2014 ")
                        + QString::number(SidebarAccount::credits(profile)) + QStringLiteral(" Credits");
    setPlainToolTip(m_avatarButton, tip);
    m_avatarButton->setAccessibleName(tip);
    m_avatar->setProfile(profile);
}
