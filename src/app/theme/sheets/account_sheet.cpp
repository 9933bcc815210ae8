// The style sheet part of one area: credits, public profile, personal library and publishing.
#include "theme/style_sheet_parts.h"

// Returns the rules for dialog cards, credit packs, the payment notice and the personal library as
// one constant text, which lives as long as the program and must not be freed. The text is a
// template: @name stands for a colour, @name/12 for that colour at 12 percent and $name for a
// corner radius, and these have to be replaced before Qt can parse it. Widgets pick their look by
// object name or by the dynamic property role, and a variant by tone, popular or selected.
// Variants mostly restate only what differs, so they rely on their base rule matching as well.
const char *StyleSheetParts::account()
{
    // Order settles ties here, so keep it when moving rules. The selectors [role="library-card"]
    // QLabel[role] and [role="library-card"] QLabel[role="card-badge"] weigh the same, two
    // properties and one type, and the badge keeps its fill because it stands later. The popular
    // badge has a second selector with QFrame#BarrierCard: inside a dialog card, the transparent
    // QFrame#BarrierCard QLabel carries an object name and would beat the first one. A popular
    // price button follows :hover with equal weight and so keeps its own fill under the pointer. A
    // verdict note without a tone gets round corners but neither fill nor border.
    return R"css(
/* Dialog cards over their dim layer. */
QFrame#BarrierCard { background: @surface; border: 1px solid @cardBorder; border-radius: $dialog; }
QFrame#BarrierCard QLabel { background: transparent; border: none; }
QFrame#BarrierCard QLabel#AccountTile { background: @chip; border-radius: $tile; }
QLabel[role="field-label"] { color: @text; }
QFrame#BarrierCard QLabel[role="error-box"] { color: @danger; background: @danger/12; border: 1px solid @danger/35; border-radius: $notice; padding: 8px 10px; }
QLineEdit[role="account-input"], QPlainTextEdit[role="account-input"] { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $compactField; padding: 6px 8px; selection-background-color: @accentDeep; selection-color: @onAccent; }
QLineEdit[role="account-input"]:focus, QPlainTextEdit[role="account-input"]:focus { border-color: @accent; }
QFrame#BarrierCard QFrame[role="framed"] { background: @card; }
QFrame[role="verdict-note"] { border-radius: $notice; }
QFrame[role="verdict-note"][tone="warning"] { background: @warning/12; border: 1px solid @warning/35; }
QFrame[role="verdict-note"][tone="danger"] { background: @danger/12; border: 1px solid @danger/35; }
QFrame[role="verdict-note"] QLabel { color: @text; }
QFrame[role="verdict-note"][tone="warning"] QLabel[tone="warning"] { color: @warning; }
QFrame[role="verdict-note"][tone="danger"] QLabel[tone="danger"] { color: @danger; }
QPushButton[role="text-button"][tone="accent"] { color: @accent; font-weight: 600; }
QPushButton[role="text-button"][tone="success"] { color: @success; font-weight: 600; }
QPushButton[role="text-button"][tone="muted"] { color: @muted; }
QPushButton[role="text-button"][tone="muted"]:disabled { color: @muted; }
QPushButton[role="outlined"] { color: @text; border-color: @cardBorder; }

/* Credit packs. */
QFrame[role="pack-row"] { background: @card; border: 1px solid @cardBorder; border-radius: $card; }
QFrame[role="pack-row"]:hover { background: @chip; }
QFrame[role="pack-row"][popular="true"] { border: 2px solid @warning; }
QFrame[role="pack-row"] QLabel[role] { background: transparent; border: none; }
QFrame[role="pack-row"] QLabel[role="popular-badge"], QFrame#BarrierCard QFrame[role="pack-row"] QLabel[role="popular-badge"] { background: @warning; color: @page; border-radius: $badge; padding: 1px 6px; }
QPushButton[role="price-button"] { background: @accentDeep; color: @onAccent; border: none; border-radius: $button; padding: 6px 12px; font-weight: 600; }
QPushButton[role="price-button"]:hover { background: @accent; }
QPushButton[role="price-button"][popular="true"] { background: @accountNoticeWarning; }
QFrame#galleryLinkRow QPushButton { padding: 2px 8px; }
QFrame#waitingForPayment { background: @success/12; border: 1px solid @success/35; border-radius: $notice; }

/* The personal library. */
QWidget#MyLibraryScreen { background: @page; }
QLabel[role="storage-text"] { color: @muted; }
QProgressBar[role="storage-bar"] { border: none; border-radius: $bar; background: @chip; }
QProgressBar[role="storage-bar"]::chunk { border-radius: $bar; background: @accent; }
/* A library filter chip paints its fill, outline and label itself (LibraryFilterChip); the sheet gives its box and weight. */
QPushButton[role="filter-chip"] { background: transparent; color: @muted; border: 1px solid transparent; border-radius: $chip; padding: 5px 14px; }
QPushButton[role="filter-chip"][selected="true"] { color: @text; font-weight: 700; }
QWidget[role="library-card"] { background: @card; border: 1px solid @cardBorder; border-radius: $card; }
[role="library-card"] QLabel[role] { background: transparent; border: none; }
QLabel[role="card-model"] { color: @accent; font-weight: 600; }
/* The badges over the picture: more specific than the transparent labels above. */
[role="library-card"] QLabel[role="card-badge"] { background: @libraryBadge; color: @onAccent; border-radius: $badge; padding: 2px 6px; font-weight: 700; }
[role="library-card"] QLabel[role="card-badge"][tone="success"] { background: @accountNoticeSuccess; color: @onAccent; }
[role="library-card"] QLabel[role="card-badge"][tone="warning"] { background: @accountNoticeWarning; color: @onAccent; }
[role="library-card"] QLabel[role="card-badge"][tone="danger"] { background: @accentDeep; color: @onAccent; }
[role="library-card"] QLabel[role="card-kind"] { background: @libraryBadge; color: @onAccent; border-radius: $badge; padding: 2px 6px; font-weight: 700; }
QPushButton[role="card-action"] { background: transparent; color: @text; border: 1px solid @cardBorder; border-radius: $button; padding: 3px 8px; }
QPushButton[role="card-action"]:hover { background: @chip; }
QPushButton[role="card-action"]:disabled { color: @muted; }
)css";
}
