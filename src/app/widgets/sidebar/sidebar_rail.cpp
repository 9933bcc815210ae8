// The side panel's narrow rail of icons.
#include "widgets/sidebar/sidebar_rail.h"

#include <QFrame>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/app_style_sheet.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/sidebar/sidebar_account.h"
#include "widgets/sidebar/sidebar_tabs.h"

namespace {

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

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("sidebarRailProjects"));
    scroll->setProperty("role", QStringLiteral("transparent"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_projectColumn = new QWidget;
    m_projectLayout = new QVBoxLayout(m_projectColumn);
    m_projectLayout->setContentsMargins(0, 0, 0, 0);
    m_projectLayout->setSpacing(4);
    m_projectLayout->addStretch(1);
    scroll->setWidget(m_projectColumn);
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
    QStringList order;
    order.reserve(projects.size());
    QSet<QString> ids;
    for (const ProjectItem &p : projects) {
        order.append(p.id);
        ids.insert(p.id);
        QToolButton *b = m_projectButtons.value(p.id);
        if (!b) {
            b = railButton(QStringLiteral("sidebarRailProject"), QString(), m_projectColumn);
            b->setProperty("role", QStringLiteral("sidebar-rail-project"));
            connect(b, &QToolButton::clicked, this, [this, id = p.id] { emit projectPressed(id); });
            m_projectButtons.insert(p.id, b);
        }
        setPlainToolTip(b, p.title);
        b->setAccessibleName(p.title);
        const bool selected = selectedProjectId && *selectedProjectId == p.id;
        const QString glyph = p.isPinned ? QStringLiteral("folder_special") : QStringLiteral("chat_bubble_outline");
        const QString key = glyph + (selected ? QStringLiteral("/1") : QStringLiteral("/0"));
        if (b->property("iconKey").toString() != key) {
            b->setProperty("iconKey", key);
            b->setIcon(MaterialIcons::icon(glyph, 20, selected ? ColorRole::accentDeep : ColorRole::sidebarMuted));
        }
        AppStyleSheet::setStyleProperty(b, "selected", selected);
    }
    for (auto it = m_projectButtons.begin(); it != m_projectButtons.end();) {
        if (!ids.contains(it.key())) {
            it.value()->deleteLater();
            it = m_projectButtons.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        for (QToolButton *b : std::as_const(m_projectButtons))
            m_projectLayout->removeWidget(b);
        for (qsizetype i = 0; i < order.size(); ++i)
            m_projectLayout->insertWidget(int(i), m_projectButtons.value(order[i]), 0, Qt::AlignHCenter);
        m_order = order;
    }
}

void SidebarRail::setSelectedTab(SidebarTab tab)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool selected = i == int(tab);
        QToolButton *b = m_tabs[i];
        if (b->property("selected").toBool() == selected)
            continue;
        b->setIcon(MaterialIcons::icon(sidebarTabs()[i].railIcon, 20,
                                       selected ? ColorRole::accentDeep : ColorRole::sidebarIcon));
        b->setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        AppStyleSheet::setStyleProperty(b, "selected", selected);
    }
}

void SidebarRail::setProfile(const std::optional<CloudUserProfile> &profile)
{
    // Built in one step: a name that holds "%1" must stay as it is.
    const QString tip = SidebarAccount::railName(profile) + QStringLiteral(" \u2014 ")
                        + QString::number(SidebarAccount::credits(profile)) + QStringLiteral(" Credits");
    setPlainToolTip(m_avatarButton, tip);
    m_avatarButton->setAccessibleName(tip);
    m_avatar->setProfile(profile);
}
