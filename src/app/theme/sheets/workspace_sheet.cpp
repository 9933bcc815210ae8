// The style sheet part of one area: the workspace screen: its body, notices and the enhancer welcome card.
#include "theme/style_sheet_parts.h"

// Styles the enhancer welcome card, the workspace accent labels and the scroll bars. The scroll
// bar rules name no object, so they apply to scroll bars throughout the application, not just on
// this screen. StyleSheetParts::all() puts this part first, so a rule of equal specificity in
// another part overrides it.
const char *StyleSheetParts::workspace()
{
    // Once a sheet styles a scroll bar, Qt expects its parts to be styled too, so the lines and
    // pages are set along with the handle. Zero-sized lines leave no arrow buttons, and the 28px
    // minimum keeps the handle easy to grab when the content is very long. The returned text is a
    // string literal: it lives as long as the program and must not be freed.
    return R"css(
#enhancerWelcomeCard { background: @card; border: 1px solid @cardBorder; border-radius: $heroCard; }
#enhancerWelcomeCard QLabel { background: transparent; border: none; }
#enhancerHeroBadge { background: @chip; border-radius: $pill; }
QLabel[role="workspace-accent"] { color: @workspaceAccent; }
/* Thin scroll bars in the theme's colours, without arrow buttons. */
QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; }
QScrollBar::handle:vertical { background: @cardBorder; border-radius: $scrollHandle; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: @muted; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0px; }
QScrollBar::handle:horizontal { background: @cardBorder; border-radius: $scrollHandle; min-width: 28px; }
QScrollBar::handle:horizontal:hover { background: @muted; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }
)css";
}
