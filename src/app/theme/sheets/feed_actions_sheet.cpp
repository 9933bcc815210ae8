// The style sheet part of one area: the result bubble's action buttons and chip row.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::feedActions()
{
    return R"css(
)css";
}
