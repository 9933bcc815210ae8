// The style sheet part of one area: template galleries, video previews and the settings dialog.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::templates()
{
    return R"css(
)css";
}
