// The style sheet part of one area: the workspace screen: its body, notices and the enhancer welcome card.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::workspace()
{
    return R"css(
)css";
}
