// The style sheet part of one area: the side panel: shell, rail, account card and history.
#include "theme/style_sheet_parts.h"

// Styles the side panel's frame, its tabs, the narrow rail, the project history, the two menus and
// the account card. The frame alone paints the ground; the full panel, rail, content stack and
// history page are transparent so that it shows through. That ground is itself translucent: in the
// dark theme @sidebarSurface has alpha 0xC2, 194 of 255 or about 76 %, and in the light theme
// 0xB3, about 70 %. Tabs, rail buttons and menu entries are told apart by role or name, and their
// state by the selected and destructive properties.
const char *StyleSheetParts::sidebar()
{
    // Rail buttons list hover, selected and focus in that order, all equal in specificity: a
    // selected button keeps its selected fill under the pointer, and focus then changes its border
    // alone. Entries of both menus share one name, so the common rule leaves the text colour out
    // and each menu sets it through its own id; the destructive rules add a property and outrank
    // that. The project menu is 0xFF21252D with white text in both themes, so its destructive
    // entry takes @accent, which does not change with the theme either, while the account menu
    // uses roles that do.
    return R"css(
/* The shell. */
QFrame#sidebarFrame { background: @sidebarSurface; border: 1px solid @sidebarLine; border-radius: $sidePanel; }
QWidget#sidebarFullPanel, QWidget#sidebarRail, QStackedWidget#sidebarContent, QWidget#HistoryPanel { background: transparent; }
QFrame#sidebarRailDivider, QFrame#sidebarMenuDivider { background: @sidebarLine; border: none; }
QLabel#sidebarSectionHeader { color: @sidebarMuted; background: transparent; }

/* Top tabs. */
QFrame#sidebar_tabs { background: transparent; border: 1px solid @sidebarLine; border-radius: $tabStrip; }
/* A tab paints its fill, border and shadows itself (SidebarTabTile); the sheet gives its box. */
QToolButton[role="sidebar-tab"] { background: transparent; border: 1px solid transparent; border-radius: $tab; color: @text; padding: 2px 0px; }
QToolButton[role="sidebar-tab"]:focus { border: 2px solid transparent; }

/* The rail. */
QToolButton#sidebarRailNew { border: none; border-radius: $largeButton; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accentDeep, stop:1 @accent); }
QToolButton#sidebarRailNew:focus { border: 2px solid @onAccent; }
QToolButton[role="sidebar-rail-tab"], QToolButton[role="sidebar-rail-project"] { background: transparent; border: 1px solid transparent; border-radius: $tab; }
QToolButton[role="sidebar-rail-tab"]:hover, QToolButton[role="sidebar-rail-project"]:hover { background: @sidebarHoverFill; }
QToolButton[role="sidebar-rail-tab"][selected="true"] { background: @sidebarRailFill; border: 1px solid @accentDeep/50; }
QToolButton[role="sidebar-rail-project"][selected="true"] { background: @sidebarSelectedFill; }
QToolButton[role="sidebar-rail-tab"]:focus, QToolButton[role="sidebar-rail-project"]:focus { border: 1px solid @accentDeep; }
QToolButton#sidebarRailAvatar { background: transparent; border: 1px solid transparent; border-radius: $railAvatar; }
QToolButton#sidebarRailAvatar:focus { border: 1px solid @accentDeep; }

/* The history. */
QPushButton#sidebarNewChat { color: @onAccent; border: none; border-radius: $primaryButton; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accentDeep, stop:1 @accent); }
QPushButton#sidebarNewChat:focus { border: 2px solid @onAccent; }
QLineEdit#sidebarSearch { background: @sidebarHoverFill; color: @text; border: 1px solid @sidebarLine; border-radius: $largeField; padding: 0 8px; selection-background-color: @accentDeep; selection-color: @onAccent; }
QLineEdit#sidebarSearch:focus { border-color: @accentDeep/60; }
QLabel#sidebarHistoryEmpty { color: @sidebarMuted/70; background: transparent; padding-left: 6px; }
QWidget#sidebarHistoryList { background: transparent; }
QWidget#sidebarTileEditRow { background: transparent; }
QLineEdit#sidebarRenameField { background: transparent; border: none; color: @text; padding: 0; selection-background-color: @accentDeep; selection-color: @onAccent; }
QToolButton#sidebarRenameConfirm { background: @accentDeep/18; border: none; border-radius: $button; }
QToolButton#sidebarRenameCancel { background: @sidebarHoverFill; border: none; border-radius: $button; }
QToolButton#sidebarRenameConfirm:focus, QToolButton#sidebarRenameCancel:focus { border: 1px solid @accentDeep; }
QToolButton#sidebarTileMenuButton { background: transparent; border: none; border-radius: $button; }
QToolButton#sidebarTileMenuButton:hover, QToolButton#sidebarTileMenuButton:focus { background: @sidebarHoverFill; }

/* Menus. */
QFrame#sidebarProjectMenu { background: @sidebarMenu; border: 1px solid @sidebarLine; border-radius: $menu; }
QFrame#sidebarProjectMenu QPushButton#sidebarMenuEntry { color: @sidebarMenuText; }
QFrame#sidebarAccountMenu { background: @surface; border: 1px solid @sidebarLine; border-radius: $popup; }
QFrame#sidebarAccountMenu QPushButton#sidebarMenuEntry { color: @text; }
QPushButton#sidebarMenuEntry { background: transparent; border: none; border-radius: $button; padding: 7px 10px; text-align: left; }
QPushButton#sidebarMenuEntry:hover, QPushButton#sidebarMenuEntry:focus { background: @chip; }
QFrame#sidebarAccountMenu QPushButton#sidebarMenuEntry[destructive="true"] { color: @sidebarDestructive; }
QFrame#sidebarProjectMenu QPushButton#sidebarMenuEntry[destructive="true"] { color: @accent; }

/* The account card. */
QPushButton#sidebarAccountCard { background: @sidebarHoverFill; border: 1px solid @sidebarLine; border-radius: $largeCard; text-align: left; }
QPushButton#sidebarAccountCard:hover { background: @chip; }
QPushButton#sidebarAccountCard:focus { border-color: @accentDeep; }
QPushButton#sidebarAccountCard QLabel { background: transparent; border: none; }
QLabel#sidebarAccountName { color: @text; }
QLabel#sidebarAccountEmail { color: @sidebarMuted; }
QLabel#sidebarCreditsBadge { color: @warning; background: @sidebarStar/16; border-radius: $creditsBadge; padding: 1px 6px; }
QPushButton#sidebarAccountCard QLabel[tone="sidebar-muted"] { color: @sidebarMuted; }
)css";
}
