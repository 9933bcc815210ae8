// The style sheet part of one area: the top bar, the webcam dialog and the adapter dialog.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::topbar()
{
    return R"css(
)css";
}
