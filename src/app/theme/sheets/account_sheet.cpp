// The style sheet part of one area: credits, public profile, personal library and publishing.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::account()
{
    return R"css(
)css";
}
