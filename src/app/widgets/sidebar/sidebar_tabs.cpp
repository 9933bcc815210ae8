// The side panel's tab table and its top tab tiles.
#include "widgets/sidebar/sidebar_tabs.h"

#include <QKeyEvent>

#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/material_icons.h"

const QList<SidebarTabEntry> &sidebarTabs()
{
    static const QList<SidebarTabEntry> tabs{
        {SidebarTab::history, QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("forum"),
         QStringLiteral("chat_bubble_outline"), QStringLiteral("History / Chats")},
        {SidebarTab::voice, QStringLiteral("voice"), QStringLiteral("Voice"), QStringLiteral("mic"),
         QStringLiteral("record_voice_over"), QStringLiteral("Voice Studio & Cloning")},
        {SidebarTab::video, QStringLiteral("video"), QStringLiteral("Video"), QStringLiteral("videocam"),
         QStringLiteral("videocam"), QStringLiteral("Video Mode (Wan & MiniMax)")},
        {SidebarTab::image, QStringLiteral("image"), QStringLiteral("Image"), QStringLiteral("photo"),
         QStringLiteral("image"), QStringLiteral("Image Studio (Qwen / FLUX / DiT)")},
        {SidebarTab::enhancer, QStringLiteral("enhancer"), QStringLiteral("Enhance"), QStringLiteral("auto_fix_high"),
         QStringLiteral("auto_fix_high"), QStringLiteral("AI Enhancer (Real-ESRGAN)")},
        {SidebarTab::cloud, QStringLiteral("cloud"), QStringLiteral("Rent GPU"), QStringLiteral("cloud_queue"),
         QStringLiteral("cloud_queue"), QStringLiteral("Rent GPU (Taverin GPU Market)")},
        {SidebarTab::library, QStringLiteral("library"), QStringLiteral("Library"), QStringLiteral("collections_bookmark"),
         QStringLiteral("collections_bookmark"), QStringLiteral("My Library (Cloud Saves & Posts)")},
    };
    return tabs;
}

const SidebarTabEntry &sidebarTabEntry(SidebarTab tab)
{
    return sidebarTabs()[int(tab)];
}

SidebarTabTile::SidebarTabTile(const SidebarTabEntry &entry, QWidget *parent)
    : QToolButton(parent), m_tab(entry.tab), m_icon(entry.icon)
{
    setObjectName(QStringLiteral("sidebar_tab_") + entry.name);
    setProperty("role", QStringLiteral("sidebar-tab"));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setText(entry.label);
    setToolTip(entry.label);
    setAccessibleName(entry.label);
    setIconSize(QSize(17, 17));
    setFont(Typography::font(TextRole::captionMedium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setFixedHeight(46);
    setIcon(MaterialIcons::icon(m_icon, 17, ColorRole::sidebarIcon));
    setProperty("selected", false);
}

void SidebarTabTile::setSelected(bool selected)
{
    // Checkable so that accessibility tools hear the selected state; a click's own
    // toggle is undone here.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    setIcon(MaterialIcons::icon(m_icon, 17, selected ? ColorRole::accentDeep : ColorRole::sidebarIcon));
    setFont(Typography::font(selected ? TextRole::captionBold : TextRole::captionMedium));
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    AppStyleSheet::setStyleProperty(this, "selected", selected);
}

void SidebarTabTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}
