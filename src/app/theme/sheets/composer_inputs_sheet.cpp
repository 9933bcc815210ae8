// The style sheet part of one area: the composer's attachment cards and try-on slots.
#include "theme/style_sheet_parts.h"

// Returns the rules for the composer's template notice, attachment cards and try-on slots, as
// constant text whose @colour and $radius placeholders are filled in later. Most parts are found
// by object name, which must match in case too, and the attachment cards by their role. The
// properties tone and filled then switch the colours.
const char *StyleSheetParts::composerInputs()
{
    // Each base rule holds the shape and each tone only the colours, so a card without a tone
    // stays neutral, with the @chip fill and @cardBorder edge. A badge without a tone gets no fill
    // at all. In the accent tone the badge text is @danger, not @accent.
    return R"css(
#composerTemplateNotice { background: @warning/10; border: 1px solid @warning/35; border-radius: $card; }
#composerTemplateNoticeText { color: @text; font-size: 12px; }
QFrame[role="attachment-card"] { border-radius: $card; border: 1px solid @cardBorder; background: @chip; }
QFrame[role="attachment-card"][tone="info"] { background: @info/10; border-color: @info/30; }
QFrame[role="attachment-card"][tone="warning"] { background: @warning/10; border-color: @warning/30; }
QFrame[role="attachment-card"][tone="accent"] { background: @accent/10; border-color: @accent/30; }
QFrame[role="attachment-card"][tone="success"] { background: @success/10; border-color: @success/30; }
#composerAttachmentTitle { color: @text; font-weight: 600; font-size: 13px; }
#composerAttachmentBadge { border-radius: $badge; padding: 1px 6px; font-size: 10px; font-weight: 600; }
#composerAttachmentBadge[tone="info"] { background: @info/18; color: @info; }
#composerAttachmentBadge[tone="warning"] { background: @warning/18; color: @warning; }
#composerAttachmentBadge[tone="accent"] { background: @accent/18; color: @danger; }
#composerAttachmentBadge[tone="success"] { background: @success/18; color: @success; }
#composerAttachmentLine { font-size: 11px; }
#composerTryOnHeader { color: @text; font-weight: 600; font-size: 13px; }
#composerTryOnHint { font-size: 11px; }
#composerTryOnSlot { background: transparent; border: 1px solid @cardBorder; border-radius: $card; }
#composerTryOnSlot:focus { border-color: @primary; }
#composerTryOnSlot[filled="true"] { background: @success/10; border-color: @success/45; }
#composerTryOnSlotTitle { color: @text; font-weight: 600; font-size: 12px; }
#composerTryOnSlotLine { color: @muted; font-size: 11px; }
)css";
}
