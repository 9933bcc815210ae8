// The style sheet part of one area: the feed: result bubbles, media frames, speech cards and the generating card.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::feed()
{
    return R"css(
)css";
}
