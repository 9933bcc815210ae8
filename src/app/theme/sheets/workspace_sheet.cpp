// The style sheet part of one area: the workspace screen: its body, notices and the enhancer welcome card.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::workspace()
{
    return R"css(
#enhancerWelcomeCard { background: @card; border: 1px solid @cardBorder; border-radius: 16px; }
#enhancerWelcomeCard QLabel { background: transparent; border: none; }
#enhancerHeroBadge { background: @chip; border-radius: 12px; }
QLabel[role="workspace-accent"] { color: @workspaceAccent; }
)css";
}
