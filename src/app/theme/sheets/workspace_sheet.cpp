// The style sheet part of one area: the workspace: composer, feed and top bar.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::workspace()
{
    return R"css(
)css";
}
