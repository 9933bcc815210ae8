// The style sheet part of one area: the result bubble's action buttons and chip row.
#include "theme/style_sheet_parts.h"

// Styles the result bubble's action buttons, its save and publish chips, and the dialog named
// StorageFullDialog. Both chips start from one shared rule, and a tone property then picks the
// colours of each state. The chip's icon and text are labels matched by their own tone, so a
// change of state has to reach the button and both labels. StyleSheetParts::all() lists this part
// after feed(), so at equal specificity a rule here wins over one there.
const char *StyleSheetParts::feedActions()
{
    // Qt matches property selectors when it polishes a widget, so code that changes tone later has
    // to have the widget polished again. The chips carry a 1px transparent border from the start
    // and tones such as saved or review just recolour it, which keeps the content from shifting by
    // a pixel. @actionBubbleButton is 0x73000000 in both themes: black at 115 of 255, about 45 %,
    // so what lies under the button shows through.
    return R"css(
QToolButton#bubbleActionButton { background: @actionBubbleButton; border: none; border-radius: $actionButton; padding: 6px; }
QToolButton#bubbleActionButton:hover { background: @accentDeep; }
QToolButton#bubbleActionButton:focus { border: 1px solid @onAccent; }
QWidget#bubbleActionRow { background: transparent; }
QPushButton#saveChip, QPushButton#publishChip { border-radius: $pill; border: 1px solid transparent; padding: 0px; min-height: 0px; }
QPushButton#saveChip:focus, QPushButton#publishChip:focus { border: 1px solid @text; }
QPushButton#saveChip[tone="off"], QPushButton#publishChip[tone="off"] { background: @muted/12; border-color: @muted/25; }
QLabel#chipIcon[tone="off"], QLabel#chipText[tone="off"] { color: @muted; }
QPushButton#saveChip[tone="saved"] { background: @success/14; border-color: @success/45; }
QLabel#chipIcon[tone="saved"], QLabel#chipText[tone="saved"] { color: @success; }
QPushButton#saveChip[tone="outline"] { background: transparent; border-color: @danger; }
QPushButton#saveChip[tone="outline"]:hover { background: @danger/10; }
QLabel#chipIcon[tone="outline"], QLabel#chipText[tone="outline"] { color: @danger; }
QPushButton#publishChip[tone="published"], QPushButton#publishChip[tone="publish"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accent, stop:1 @accentDeep); }
QPushButton#publishChip[tone="published"]:hover, QPushButton#publishChip[tone="publish"]:hover { background: @accentDeep; }
QLabel#chipIcon[tone="published"], QLabel#chipText[tone="published"], QLabel#chipIcon[tone="publish"], QLabel#chipText[tone="publish"] { color: @onAccent; }
QPushButton#publishChip[tone="review"] { background: @warning/15; border-color: @warning/50; }
QLabel#chipIcon[tone="review"], QLabel#chipText[tone="review"] { color: @warning; }
QPushButton#publishChip[tone="rejected"] { background: @danger/14; border-color: @danger/45; }
QLabel#chipIcon[tone="rejected"], QLabel#chipText[tone="rejected"] { color: @danger; }
QLabel#chipIcon, QLabel#chipText { background: transparent; border: none; }
#StorageFullDialog QFrame#BarrierCard { background: @card; border-radius: $alertDialog; }
#StorageFullDialog QLabel#storageFullIcon { color: @actionStorageFull; }
)css";
}
