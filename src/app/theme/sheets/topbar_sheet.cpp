// The style sheet part of one area: the top bar, the webcam dialog and the adapter dialog.
#include "theme/style_sheet_parts.h"

const char *StyleSheetParts::topbar()
{
    return R"css(
/* The top bar. */
QLabel#TopBarBrand { color: @onAccent; border-radius: 10px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @accentDeep, stop:1 @accent); }
QLabel#TopBarTitle { color: @text; }
QFrame#TopBarDivider { background: @divider; border: none; }
QFrame#TopBarModeSwitch { background: @chip; border: 1px solid @cardBorder; border-radius: 17px; }
QLabel#TopBarProject { color: @muted; border: 1px solid @cardBorder; border-radius: 12px; padding: 4px 10px; }
QToolButton#engine_status_menu, QToolButton#engine_status_chip { background: transparent; border: 1px solid @cardBorder; border-radius: 15px; }
QToolButton#engine_status_menu:hover { background: @chip; }
QToolButton#engine_status_menu::menu-indicator { image: none; width: 0px; }
#TopBarCloudChip QLabel[tone="topbar-cyan"] { color: @topbarCyan; }
#TopBarCredits { background: @chip; border: none; border-radius: 15px; }
#TopBarCredits:hover { background: @cardBorder; }
QLabel#TopBarCreditsStar { color: @topbarGold; }
QPushButton#TopBarBuy { background: transparent; color: @danger; border: 1px solid @danger; border-radius: 14px; padding: 5px 14px; font-weight: 600; }
QPushButton#TopBarBuy:hover { background: @danger/10; }
#TopBarDownloads { background: transparent; border: 1px solid @cardBorder; border-radius: 10px; }
#TopBarDownloads:hover { background: @chip; }
#TopBarDownloads[tone="active"] { border-color: @topbarTeal; background: @topbarTeal/10; }
#TopBarDownloads QLabel[tone="topbar-teal"] { color: @topbarTeal; }
QWidget#TopBarDownloadsDot { background: @topbarTeal; border-radius: 3px; }
)css";
}
