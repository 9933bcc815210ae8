// The style sheet part of one area: the composer: its panel, rows by mode, selector menus and the enhancer panel.
#include "theme/style_sheet_parts.h"

// Returns the rules for the composer panel, its input rows, the sliders and the enhancer panel, as
// constant text with @colour and $radius placeholders to be filled in before use. Most rules hang
// on one object name, so renaming a widget in the code silently drops its style. The slider rules
// name only the type and so reach every horizontal QSlider under the sheet, while the chips share
// one look through their role.
const char *StyleSheetParts::composer()
{
    // The slider handle is made square by its margin: the groove is 4px high and -5px above and
    // below lets the handle stand out, 4 + 5 + 5 = 14px, equal to its width. Change these
    // together, or the handle is no longer round. The negative prompt's field has no fill or
    // border because its row draws both. For the chips, hover, selected and focus weigh the same
    // and apply in that order: a selected chip keeps its full accent border under the pointer, and
    // focus then turns the border to @primary. The drop zone's focus rule repeats "dashed" because
    // it sets the whole border anew.
    return R"css(
/* The composer panel and its rows (pills and menus are drawn by hand from roles). */
QFrame#ComposerPanel { background: transparent; border: 1px solid transparent; border-radius: $composerPanel; }  /* frosted by hand */
QFrame#ComposerBanner { background: @danger/12; border: 1px solid @danger/40; border-radius: $notice; }
ClampedText#ComposerBannerText { color: @danger; background: transparent; }
QWidget#ComposerTuning { background: @composerField; border-radius: $largeCard; }
ClampedText#ComposerTuningNote, ClampedText#EnhancerCaption { color: @muted; background: transparent; }
QLineEdit#ComposerTuningField { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $compactField; padding: 4px 8px; }
QLineEdit#ComposerTuningField:focus { border-color: @accent; }
/* Every slider of the studio (tuning, strength, adapter weight, storage size, voice
   controls): a thin track and a round handle. */
QSlider::groove:horizontal { height: 4px; background: @chip; border-radius: $bar; }
QSlider::sub-page:horizontal { background: @accent; border-radius: $bar; }
QSlider::handle:horizontal { background: @accent; width: 14px; margin: -5px 0; border-radius: $sliderHandle; }
QSlider::handle:horizontal:focus { border: 2px solid @primary; }
QWidget#ComposerNegativeRow { background: @composerField; border: 1px solid @danger/30; border-radius: $field; }
QLineEdit#ComposerNegativeField { background: transparent; border: none; color: @text; }
QLineEdit#ComposerPromptField { background: @composerField; color: @text; border: 1px solid @cardBorder; border-radius: $largeField; padding: 0 12px; font-size: 14px; }
QLineEdit#ComposerPromptField:focus { border-color: @accent; }
QWidget#ComposerInputRow QToolButton[filled="true"] { background: @accent/14; }
QWidget#ComposerInputRow QToolButton:focus { border: 1px solid @primary; }
QPushButton#ComposerSubmit, QPushButton#EnhancerSubmit { border-radius: $primaryButton; padding: 6px 18px; font-weight: 700; }
QPushButton#ComposerSubmit:focus, QPushButton#EnhancerSubmit:focus { border: 2px solid @primary; outline: none; }

/* The enhancer panel. */
QLabel#EnhancerBadge { background: @accent/16; color: @danger; border-radius: $composerChip; padding: 0 12px; font-weight: 700; }
QPushButton[role="composer-chip"] { background: @chip; color: @text; border: 1px solid @cardBorder; border-radius: $composerChip; padding: 5px 12px; font-weight: 600; }
QPushButton[role="composer-chip"]:hover { border-color: @accent/60; }
QPushButton[role="composer-chip"][selected="true"] { background: @accent/18; color: @danger; border-color: @accent; }
QPushButton[role="composer-chip"]:focus { border: 1px solid @primary; }
QPushButton#EnhancerDropZone { background: @composerField; border: 1px dashed @cardBorder; border-radius: $largeCard; }
QPushButton#EnhancerDropZone:hover { border-color: @accent; }
QPushButton#EnhancerDropZone:focus { border: 1px dashed @primary; }
QPushButton#EnhancerDropZone QLabel { background: transparent; }
QLabel#EnhancerDropTitle { font-weight: 600; }
QWidget#EnhancerSource { background: @composerField; border: 1px solid @cardBorder; border-radius: $largeCard; }
QWidget#EnhancerSource QLabel, QWidget#EnhancerSource ClampedText { background: transparent; border: none; }
QLabel#EnhancerSizeBadge { background: @info/14; color: @info; border-radius: $badge; padding: 1px 6px; font-size: 10px; font-weight: 600; }
QLabel#EnhancerTarget { color: @success; font-size: 11px; }
)css";
}
