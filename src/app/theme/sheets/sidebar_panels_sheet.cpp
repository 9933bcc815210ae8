// The style sheet part of one area: the side panel's mode pages: image, video, enhancer and voice.
#include "theme/style_sheet_parts.h"

// Styles the pages of the side panel: shared page parts, category chips, model and template cards,
// voice personas and the cloning box. Object names pick single parts, while a role property picks
// the kinds that occur many times, such as chips and cards. State comes from further properties
// (selected, state, playing, loaded, deep), each read from the very widget the selector names, so
// a selected card also needs selected set on its name and tag labels. Many rules tie in
// specificity, so their order in the text decides the result and should be kept.
const char *StyleSheetParts::sidebarPanels()
{
    // Model card badges must stay below the rule that clears QLabel[role]: both have two
    // attributes and two types, so the later one wins, and moved up the badges would lose their
    // fill. A selected chip ties with :focus and sets its own border colour afterwards, hence the
    // extra selected and focused rule. For a persona the order is reversed: focus comes last, so a
    // selected one keeps its @panelRaised fill but takes the @primary border. The new-project
    // button's hover follows the deep variant, so both turn flat @accentDeep under the pointer.
    return R"css(
/* Page parts: header, section headers, the new-project button, tips. */
QLabel#PanelSectionHeader { color: @muted; background: transparent; padding-top: 4px; }
QLabel#PanelMutedLine { color: @muted; background: transparent; }
QLabel#PanelPageTitle { color: @text; background: transparent; }
QLabel#PanelHeaderIcon { color: @panelAccentText; background: @accentDeep/16; border-radius: $tile; }
QLabel#PanelActiveBadge { color: @success; background: @success/14; border: 1px solid @success/35; border-radius: $badge; padding: 1px 6px; }
QPushButton#PanelNewProjectButton { color: @onAccent; border: none; border-radius: $largeButton; padding: 8px 12px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accentDeep, stop:1 @accent); }
QPushButton#PanelNewProjectButton[deep="true"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accentDeep, stop:1 @accentDeep/70); }
QPushButton#PanelNewProjectButton:hover { background: @accentDeep; }
QPushButton#PanelNewProjectButton:focus { border: 1px solid @primary; }
QFrame#PanelTipBox, QFrame#PanelSliderBox, QFrame#PanelFaceBox { background: @card; border: 1px solid @cardBorder; border-radius: $card; }
QFrame#PanelHelpBox { background: @warning/10; border: 1px solid @warning/30; border-radius: $card; }
QFrame#PanelTipBox QLabel, QFrame#PanelSliderBox QLabel, QFrame#PanelFaceBox QLabel, QFrame#PanelHelpBox QLabel { border: none; background: transparent; }
QLabel#PanelTipText, QLabel#PanelHelpText { color: @muted; }
QLabel#PanelEngineLabel { color: @muted; background: transparent; }
QLabel[role="panel-accent-badge"] { color: @onAccent; background: @accentDeep; border-radius: $badge; padding: 1px 6px; }
[tone="panel-accent"] { color: @panelAccentText; }
[tone="panel-amber"] { color: @templateAmber; }

/* Category chips. */
QPushButton[role="panel-chip"] { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $chip; padding: 4px 11px; }
QPushButton[role="panel-chip"]:hover { background: @chip; }
QPushButton[role="panel-chip"]:focus { border: 1px solid @primary; }
QPushButton[role="panel-chip"][selected="true"] { background: @accentDeep; color: @onAccent; border-color: @accentDeep; font-weight: 700; }
QPushButton[role="panel-chip"][selected="true"]:focus { border-color: @onAccent; }

/* Model cards. */
/* A card paints its ground, outline and shadow itself (SidebarModelCard); the sheet gives its
   box, one width in every state so that the content stays in place when the state changes. */
QFrame[role="panel-model-card"] { background: transparent; border: 1px solid transparent; border-radius: $card; }
QFrame[role="panel-model-card"] QLabel[role] { background: transparent; border: none; }
QFrame[role="panel-model-card"] QLabel#PanelCardName[selected="true"] { color: @panelAccentText; }
QFrame[role="panel-model-card"][kind="enhancer"] QLabel#PanelCardName[selected="true"] { color: @panelAccentText; }
QFrame[role="panel-model-card"] QLabel[role="panel-locked-badge"] { color: @danger; background: @danger/12; border-radius: $badge; padding: 1px 5px; }
QFrame[role="panel-model-card"] QLabel[role="panel-tag-badge"] { color: @muted; background: @chip; border-radius: $badge; padding: 1px 6px; }
QFrame[role="panel-model-card"] QLabel[role="panel-tag-badge"][selected="true"] { color: @panelAccentText; background: @accentDeep/16; }
QFrame[role="panel-model-card"][kind="enhancer"] QLabel[role="panel-tag-badge"][selected="true"] { color: @onAccent; background: @accentDeep; }
QFrame[role="panel-model-card"] QLabel[role="panel-cloud-tag"] { color: @panelCyan; background: @panelCyan/14; border-radius: $badge; padding: 1px 6px; }

/* Template cards. */
/* A card paints its ground, outline and shadow itself (SidebarTemplateCard); the sheet gives its
   box, one width in every state. */
QFrame#PanelTemplateCard { background: transparent; border: 1px solid transparent; border-radius: $largeCard; }
QFrame#PanelTemplateCard QLabel { background: transparent; border: none; }
QFrame#PanelTemplateCard QLabel[role="panel-tag"] { color: @muted; background: @chip; border-radius: $badge; padding: 1px 5px; }
QFrame#PanelTemplateCard QLabel[role="panel-locked-pill"] { color: @onAccent; background: @accentDeep; border-radius: $badge; padding: 1px 5px; }
QFrame#PanelTemplateCard QLabel[role="panel-locked-badge"] { color: @danger; background: @danger/12; border-radius: $badge; padding: 1px 5px; }
QFrame#PanelTemplateCard QLabel#PanelArtOrb { color: @artInk; background: @artShade/40; border-radius: $panelOrb; }
QFrame#PanelTemplateCard QLabel[role="art-pill"] { color: @artInk; background: @artShade/45; border-radius: $badge; padding: 1px 6px; }
QFrame#PanelTemplateCard QLabel[role="art-title"] { color: @artInk; }
QFrame#PanelTryOnBadge { background: @templateAmber/14; border: 1px solid @templateAmber/40; border-radius: $badge; }
QPushButton#PanelTemplateButton { color: @onAccent; background: @panelSlate; border: none; border-radius: $compactButton; padding: 6px 10px; }
QPushButton#PanelTemplateButton[state="selected"] { background: @accentDeep; }
QPushButton#PanelTemplateButton[state="locked"] { background: @panelLockedFill; color: @onAccent/60; }
QPushButton#PanelTemplateButton:focus { border: 1px solid @primary; }

/* Voice personas, sliders and the cloning box. */
QFrame[role="panel-preset"] { background: transparent; border: 1px solid @cardBorder; border-radius: $card; }
QFrame[role="panel-preset"][selected="true"] { background: @panelRaised; border: 2px solid @accentDeep/50; }
QFrame[role="panel-preset"]:focus { border: 2px solid @primary; }
QFrame[role="panel-preset"] QLabel[role] { background: transparent; border: none; }
QFrame[role="panel-preset"] QLabel#PanelPresetIcon { color: @muted; background: @chip; border-radius: $presetIcon; }
QFrame[role="panel-preset"] QLabel#PanelPresetIcon[selected="true"] { color: @panelAccentText; background: @accentDeep/16; }
QFrame[role="panel-preset"] QLabel[playing="true"] { color: @panelAccentText; font-weight: 700; }
QToolButton#PanelPlayButton { background: @chip; border: none; border-radius: $playButton; }
QToolButton#PanelPlayButton[playing="true"] { background: @accentDeep; }
QToolButton#PanelPlayButton:focus { border: 1px solid @primary; }
QProgressBar#PanelPreviewBar { border: none; border-radius: $hairlineBar; background: @chip; }
QProgressBar#PanelPreviewBar::chunk { border-radius: $hairlineBar; background: @accentDeep; }
QLabel#PanelSliderValue { color: @panelAccentText; }
QFrame#PanelCloneBox { background: @card; border: 1px solid @cardBorder; border-radius: $card; }
QFrame#PanelCloneBox[loaded="true"] { border: 2px solid @panelGreen; }
QFrame#PanelCloneBox QLabel { background: transparent; border: none; }
QFrame#PanelCloneLoaded { background: @success/12; border: none; border-radius: $notice; }
QPushButton#PanelSelectAudio { color: @panelAccentText; background: transparent; border: 1px solid @accentDeep/60; border-radius: $compactButton; padding: 7px 10px; }
QPushButton#PanelSelectAudio:hover { background: @accentDeep/10; }
QPushButton#PanelSelectAudio:focus { border: 1px solid @primary; }
QLineEdit#PanelVoiceLabel { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $compactField; padding: 4px 8px; }
QLineEdit#PanelVoiceLabel:focus { border-color: @accentDeep; }
)css";
}
