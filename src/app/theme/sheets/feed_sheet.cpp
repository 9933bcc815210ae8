// The style sheet part of one area: the feed: result bubbles, media frames, speech cards and the generating card.
#include "theme/style_sheet_parts.h"

// Styles the generation feed: the canvas, the prompt bubble, the failure box, the hover pill with
// its action buttons, the speech card and the card shown while a result is generated. Widgets are
// picked by object name, mostly without a class, so renaming a widget silently drops its look. The
// action button has one general look and a second one inside the speech card. Colours come from
// the feed roles that roleTable() fills for each theme, so a theme change needs no edit here.
const char *StyleSheetParts::feed()
{
    // The speech card repeats the hover and focus rule for its action buttons because its plain
    // rule names two ids: that outranks the general hover rule, which has one id and a state, and
    // the button would otherwise not react to the pointer. In the prompt bubble
    // border-top-right-radius has to follow border-radius, since the shorthand sets all four
    // corners again. @feedOverlay is 0xB3000000, black at 179 of 255 or about 70 %, in both
    // themes.
    return R"css(
#generationFeedCanvas { background: @page; }
#feedPromptBubble { background: @feedPrompt; border: 1px solid @cardBorder; border-radius: $bubble; border-top-right-radius: $bubbleTail; }
#feedPrompt { color: @text; font-size: 14px; background: transparent; }
#feedOutput, #feedTagRow, #feedActionRowHost { background: transparent; }
#feedFailedBox { background: @danger/10; border: 1px solid @danger/35; border-radius: $feedNotice; }
#feedFailedText { color: @danger; background: transparent; }
#feedHoverPill { background: @feedOverlay; border-radius: $overlayPill; }
QToolButton#feedActionButton { background: transparent; border: none; border-radius: $actionButton; padding: 0px; }
QToolButton#feedActionButton:hover, QToolButton#feedActionButton:focus { background: @onAccent/18; }
#feedSpeechCard QToolButton#feedActionButton { background: @feedAccent/85; }
#feedSpeechCard QToolButton#feedActionButton:hover, #feedSpeechCard QToolButton#feedActionButton:focus { background: @feedAccent; }
QToolButton#feedSpeechPlay { border: none; border-radius: $speechPlay; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @feedAccent, stop:1 @accentDeep); }
QToolButton#feedSpeechPlay:hover, QToolButton#feedSpeechPlay:focus { background: @feedAccent; }
#feedSpeechCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @feedCard, stop:1 @feedAccent/6); border: 1px solid @feedAccent/35; border-radius: $speechCard; }
#feedSpeechCard QLabel { background: transparent; }
#feedSpeechPrompt { color: @text; font-size: 13.5px; font-style: italic; }
#feedSpeechWaveform { background: @feedMuted/10; border-radius: $well; }
#feedClonedFrom, #feedClonedIcon { color: @feedAccent; }
#generatingCard { background: @feedCard; border: 1px solid @cardBorder; border-radius: $feedCard; }
#generatingCard QLabel { background: transparent; }
#generatingModelChip { color: @feedMuted; background: @feedMuted/12; border-radius: $smallChip; padding: 3px 8px; font-size: 11px; }
#generatingPhaseTitle { color: @text; font-weight: 700; font-size: 14px; }
#generatingPhaseDetail { color: @feedMuted; font-size: 12px; }
#generatingProgressLabel { color: @feedMuted; font-size: 12px; }
#generatingPercent { color: @danger; font-weight: 700; font-size: 12px; }
#generatingTimes { background: @feedMuted/10; border-radius: $well; }
#generatingElapsed, #generatingEstimate, #generatingInfo { color: @feedMuted; font-size: 12px; }
)css";
}
