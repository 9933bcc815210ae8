// The style sheet part of one area: the cloud GPU screens.
#include "theme/style_sheet_parts.h"

// Returns the rules that colour and shape the cloud GPU screens, as a constant text with @colour
// and $radius placeholders that must be filled in before Qt sees it. The property role selects the
// kind of element, while tone, selected, active and recommended select its variant. The work is
// layered: bare tone rules colour text, role rules give the box, and rules with both replace
// single values. The bare tone rules and the QMessageBox rule name no role or object, so they
// reach every matching widget under the sheet, not just the cloud screens. After one of these
// properties changes on a visible widget, the style has to be repolished for the new rule to show.
const char *StyleSheetParts::cloud()
{
    // The bare tone rules weigh one property and no type, so a role rule that sets a colour beats
    // them; that is why each cloud-tag tone states its text colour again. A recommended offer and
    // a selected one weigh the same, and selected stands later, so a recommended offer turns to
    // the info border and tint once chosen. The purple active chip sets only fill and border and
    // takes its text colour and bold weight from the general active rule. Launch buttons list
    // :disabled after :hover so that the grey fill wins. Bar tones recolour only ::chunk; the
    // trough stays @chip.
    return R"css(
/* Tones of the cloud GPU screens. */
[tone="cyan"] { color: @cloudCyan; }
[tone="purple"] { color: @cloudPurple; }
[tone="pink"] { color: @cloudPink; }
[tone="orange"] { color: @cloudOrange; }
[tone="accent"] { color: @danger; }

/* Small tags: text in the tone, the tone at 15 % behind it. */
QLabel[role="cloud-tag"] { background: @chip; color: @text; border-radius: $badge; padding: 2px 7px; }
QLabel[role="cloud-tag"][tone="success"] { background: @success/15; color: @success; }
QLabel[role="cloud-tag"][tone="warning"] { background: @warning/15; color: @warning; }
QLabel[role="cloud-tag"][tone="info"] { background: @info/15; color: @info; }
QLabel[role="cloud-tag"][tone="danger"], QLabel[role="cloud-tag"][tone="accent"] { background: @danger/15; color: @danger; }
QLabel[role="cloud-tag"][tone="cyan"] { background: @cloudCyan/15; color: @cloudCyan; }
QLabel[role="cloud-tag"][tone="purple"] { background: @cloudPurple/15; color: @cloudPurple; }
QLabel[role="cloud-tag"][tone="pink"] { background: @cloudPink/15; color: @cloudPink; }
QLabel[role="cloud-tag"][tone="orange"] { background: @cloudOrange/15; color: @cloudOrange; }
QLabel[role="cloud-tag"][tone="muted"] { background: @chip; color: @muted; }
ClampedText[role="cloud-status"] { color: @muted; background: transparent; }

/* The stop question: a window of its own, edged like a card (the launch question is a card over the dimmed window). */
QMessageBox { background: @card; border: 1px solid @cardBorder; }

/* Rows, panels and insets. */
QWidget[role="cloud-row"] { background: transparent; border: 1px solid @divider; border-radius: $card; }
QWidget[role="cloud-row"][selected="true"] { background: @info/10; border: 2px solid @info; }
/* A model selector's row paints its outline and tint itself (ModelSelectorRow). */
QWidget[role="cloud-model-row"] { background: transparent; border: 1px solid transparent; border-radius: $card; }
[role="cloud-row"] QLabel[role], [role="cloud-model-row"] QLabel[role], [role="cloud-panel"] QLabel[role], [role="cloud-inset"] QLabel[role] { border: none; }
QPushButton[role="cloud-offer"] { background: transparent; border: 1px solid @divider; border-radius: $card; text-align: left; }
QPushButton[role="cloud-offer"]:hover { background: @chip; }
QPushButton[role="cloud-offer"]:focus { border-color: @info; }
QPushButton[role="cloud-offer"][recommended="true"] { border: 2px solid @warning/70; }
QPushButton[role="cloud-offer"][selected="true"] { background: @info/10; border: 2px solid @info; }
QWidget[role="cloud-panel"] { background: @card; border: 2px solid @info; border-radius: $card; }
QWidget[role="cloud-panel"][tone="warning"] { border-color: @warning; }
QWidget[role="cloud-panel"][tone="success"] { background: @success/8; border-color: @success/60; }
QWidget[role="cloud-inset"] { background: @chip; border: none; border-radius: $card; }
QWidget[role="cloud-banner"] { background: @warning/15; border: 1px solid @warning/50; border-radius: $card; }
QWidget[role="cloud-banner"] QLabel { background: transparent; border: none; }

/* Chips and fields. */
QPushButton[role="cloud-chip"], QPushButton[role="cloud-mode-chip"] { background: transparent; border: 1px solid @cardBorder; border-radius: $pill; padding: 4px 10px; color: @muted; }
QPushButton[role="cloud-chip"]:hover, QPushButton[role="cloud-mode-chip"]:hover { background: @chip; }
QPushButton[role="cloud-chip"][active="true"] { background: @info/14; border: 2px solid @info; color: @text; font-weight: bold; }
QPushButton[role="cloud-chip"][tone="purple"][active="true"] { background: @cloudPurple/14; border: 2px solid @cloudPurple; }
QPushButton[role="cloud-chip"]:disabled { color: @muted/40; border-color: @cardBorder; }
QPushButton[role="cloud-mode-chip"][active="true"] { background: @accent; border-color: @accent; color: @onAccent; font-weight: bold; }
QLineEdit[role="cloud-search"] { background: @surface; border: 1px solid @cardBorder; border-radius: $field; padding: 6px 8px; color: @text; }
QLineEdit[role="cloud-search"]:focus { border-color: @info; }

/* Launch and go buttons. */
QPushButton[role="cloud-launch"] { background: @accentDeep; color: @onAccent; border: none; border-radius: $button; min-height: 44px; padding: 0 14px; font-weight: 600; }
QPushButton[role="cloud-launch"]:hover { background: @accent; }
QPushButton[role="cloud-launch"]:disabled { background: @chip; color: @muted; }
QPushButton[role="cloud-go"] { background: @accountNoticeSuccess; color: @onAccent; border: none; border-radius: $button; padding: 8px 14px; font-weight: 600; }
QPushButton[role="outlined"][tone="danger"] { border-color: @danger; }

/* Bars: the fill in the tone. */
QProgressBar[role="cloud-bar"] { background: @chip; border: none; border-radius: $meter; }
QProgressBar[role="cloud-bar"]::chunk { border-radius: $meter; background: @info; }
QProgressBar[role="cloud-bar"][tone="success"]::chunk { background: @success; }
QProgressBar[role="cloud-bar"][tone="warning"]::chunk { background: @warning; }
QProgressBar[role="cloud-bar"][tone="danger"]::chunk { background: @danger; }
QProgressBar[role="cloud-bar"][tone="purple"]::chunk { background: @cloudPurple; }
QProgressBar[role="cloud-bar"][tone="orange"]::chunk { background: @cloudOrange; }
QTabWidget#cloudTabs::pane { border: none; }
)css";
}
