// The style sheet part of one area: the cloud GPU screens.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::cloud()
{
    return R"css(
)css";
}
