// The style sheet part of one area: the top bar, the webcam dialog and the adapter dialog.
#include "theme/style_sheet_parts.h"

// Styles the top bar with its engine status menu, credits and downloads, then the webcam dialog
// and the adapter dialog. The two dialogs treat the theme differently: roleTable() gives each
// camera role one value for both themes, while the adapter dialog uses common roles such as @card
// and @text. A common role that varies by theme, put into a webcam rule, would therefore break its
// dark look in the light theme. Busy, active and disabled looks come from properties and
// pseudo-states, so the widgets' code has to keep those properties current.
const char *StyleSheetParts::topbar()
{
    // The capture button has four looks. Busy widens the left padding from 18px to 38px, which
    // frees 20px before the label; disabled alone turns it grey; busy and disabled together match
    // a more specific rule, so it stays green at @cameraGreen/60 with @onAccent text. The active
    // downloads button follows its hover rule at equal specificity, so the teal fill stays under
    // the pointer. Setting the menu indicator's image to none and its width to 0px removes the
    // arrow Qt draws on a tool button with a menu.
    return R"css(
/* The top bar. */
QLabel#TopBarBrand { color: @onAccent; border-radius: $tile; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @accentDeep, stop:1 @accent); }
QLabel#TopBarTitle { color: @text; }
QFrame#TopBarDivider { background: @divider; border: none; }
QFrame#TopBarModeSwitch { background: @chip; border: 1px solid @cardBorder; border-radius: $modeSwitch; }
QLabel#TopBarProject { color: @muted; border: 1px solid @cardBorder; border-radius: $chip; padding: 0px 10px; }
QToolButton#engine_status_menu, QToolButton#engine_status_chip { background: transparent; border: 1px solid @cardBorder; border-radius: $statusPill; }
QToolButton#engine_status_menu:hover { background: @chip; }
QToolButton#engine_status_menu::menu-indicator { image: none; width: 0px; }
QMenu#engine_status_menu_popup { background: @surface; border: 1px solid @cardBorder; border-radius: $popup; padding: 6px; }
QMenu#engine_status_menu_popup::item { color: @text; background: transparent; border-radius: $button; padding: 7px 12px; }
QMenu#engine_status_menu_popup::item:selected { background: @chip; }
QMenu#engine_status_menu_popup::item:disabled { color: @muted; }
#TopBarCloudChip QLabel[tone="topbar-cyan"] { color: @topbarCyan; }
#TopBarCredits { background: @chip; border: none; border-radius: $statusPill; }
#TopBarCredits:hover { background: @cardBorder; }
QLabel#TopBarCreditsStar { color: @topbarGold; }
QPushButton#TopBarBuy { background: transparent; color: @danger; border: 1px solid @danger; border-radius: $chip; padding: 0px 14px; font-weight: 600; }
QPushButton#TopBarBuy:hover { background: @danger/10; }
#TopBarDownloads { background: transparent; border: 1px solid @cardBorder; border-radius: $largeButton; }
#TopBarDownloads:hover { background: @chip; }
#TopBarDownloads[tone="active"] { border-color: @topbarTeal; background: @topbarTeal/10; }
#TopBarDownloads QLabel[tone="topbar-teal"] { color: @topbarTeal; }
QWidget#TopBarDownloadsDot { background: @topbarTeal; border-radius: $dot; }

/* The webcam dialog: always dark. */
QFrame#CameraCard { background: @cameraSurface; border: 1px solid @cameraBorder; border-radius: $toolDialog; }
QFrame#CameraCard QLabel { background: transparent; border: none; color: @cameraText; }
QFrame#CameraCard QLabel#CameraSubtitle, QFrame#CameraCard QLabel#CameraEngineActive, QFrame#CameraCard QLabel#CameraNoFeedIcon { color: @cameraMuted; }
QFrame#CameraCard QLabel#CameraPlaceholderText { color: @cameraMuted; }
QFrame#CameraCard QLabel#CameraTile { background: @cameraGreen/16; color: @cameraGreen; border-radius: $tile; }
QFrame#CameraDivider { background: @cameraBorder; border: none; }
QToolButton#CameraClose { background: transparent; border: none; border-radius: $button; padding: 4px; }
QToolButton#CameraClose:hover { background: @cameraBorder; }
QPushButton#CameraRetry { color: @cameraText; background: @cameraBorder; border: 1px solid @cameraBorder; border-radius: $compactButton; padding: 6px 14px; }
QPushButton#CameraCancel { color: @cameraMuted; background: transparent; border: none; border-radius: $compactButton; padding: 8px 14px; }
QPushButton#CameraCancel:hover { background: @cameraBorder; color: @cameraText; }
QPushButton#CameraCapture { color: @onAccent; background: @cameraGreen; border: none; border-radius: $largeButton; padding: 9px 18px; font-weight: 600; }
QPushButton#CameraCapture[busy="true"] { padding-left: 38px; }
QPushButton#CameraCapture:disabled { background: @cameraDisabled; color: @cameraMuted; }
QPushButton#CameraCapture[busy="true"]:disabled { background: @cameraGreen/60; color: @onAccent; }
QLabel[tone="camera-green"] { color: @cameraGreen; }
QLabel[tone="camera-amber"] { color: @cameraAmber; }
QLabel[tone="camera-slate"] { color: @cameraSlate; }
QLabel[tone="camera-red"] { color: @cameraRed; }

/* The adapter dialog: follows the theme. */
QFrame#BarrierCard QLabel#LoraTitle { color: @text; }
QFrame#BarrierCard QLabel#LoraHeading { color: @text; }
QFrame#BarrierCard QFrame#LoraCard { background: @card; border: 1px solid @cardBorder; border-radius: $largeCard; }
QLineEdit#LoraField { background: @chip; border: none; border-radius: $field; padding: 7px 10px; color: @text; }
QPushButton#LoraLoad:disabled { padding-left: 36px; }
)css";
}
