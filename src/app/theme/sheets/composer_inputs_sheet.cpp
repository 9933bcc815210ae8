// The style sheet part of one area: the composer's attachment cards and try-on slots.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::composerInputs()
{
    return R"css(
)css";
}
