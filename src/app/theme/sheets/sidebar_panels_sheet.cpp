// The style sheet part of one area: the side panel's mode pages: image, video, enhancer and voice.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::sidebarPanels()
{
    return R"css(
)css";
}
