// The style sheet part of one area: the workspace screen: its body, notices and the enhancer welcome card.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::workspace()
{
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
)css";
}
