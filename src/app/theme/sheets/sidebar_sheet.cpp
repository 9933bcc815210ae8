// The style sheet part of one area: the side panel: shell, rail, account card and history.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::sidebar()
{
    return R"css(
)css";
}
