// The style sheet part of one area: the composer: its panel, rows by mode, selector menus and the enhancer panel.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::composer()
{
    return R"css(
)css";
}
