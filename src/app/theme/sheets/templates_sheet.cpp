// The style sheet part of one area: template galleries, video previews and the settings dialog.
#include "theme/style_sheet_parts.h"

// Styles the template galleries with their search field, chips and cards, the labels drawn over
// template artwork, and the settings dialog. Gallery cards clear the ground of every label inside
// them, and the labels that need one get it back through longer selectors. Badges take their
// colour from a tone property, which the frame and the labels in it carry separately. The sheet is
// set on the whole application, so rules that name just a role, such as the focus rule for filled
// and outlined buttons, reach beyond these screens.
const char *StyleSheetParts::templates()
{
    // Counter and tag rules start with QFrame#TemplateCard because QLabel[role] alone would lose
    // to the card's clearing rule, which has an id. The selected settings tab follows hover at
    // equal specificity, so it keeps its @danger fill under the pointer, and it leaves the border
    // to the focus rule. The general art-pill rule comes after sidebarPanels() in all(), yet the
    // panel's template cards keep their 1px 6px padding, since their selector has an id. @artInk
    // is white and @artShade black in both themes, because they sit on artwork and not on the
    // page.
    return R"css(
/* Template galleries: header, search, chips. */
QLabel#TemplateGalleryLogo { border-radius: $tile; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @accent, stop:1 @accentDeep); }
QFrame#TemplateReadyBadge { background: @success/14; border: 1px solid @success/35; border-radius: $badge; }
QFrame#TemplateSearchField { background: @card; border: 1px solid @cardBorder; border-radius: $field; }
QFrame#TemplateSearchField QLineEdit { background: transparent; border: none; color: @text; }
QPushButton[role="template-chip"] { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $galleryChip; padding: 6px 14px; }
QPushButton[role="template-chip"]:hover { background: @chip; }
QPushButton[role="template-chip"][selected="true"] { background: @accentDeep; color: @onAccent; border-color: @accentDeep; font-weight: 700; }
QPushButton[role="template-chip"]:focus, QPushButton[role="filled"]:focus, QPushButton[role="outlined"]:focus { border: 1px solid @primary; }
QPushButton[role="template-chip"][selected="true"]:focus { border-color: @onAccent; }

/* Template cards. */
QFrame#TemplateCard { background: @card; border: 1px solid @cardBorder; border-radius: $largeCard; }
QFrame#TemplateCard QLabel { background: transparent; border: none; }
QFrame#TemplateModelBadge { background: @danger/12; border-radius: $badge; }
QFrame#TemplateAttachmentBadge[tone="amber"] { background: @templateAmber/14; border: 1px solid @templateAmber/40; border-radius: $badge; }
QFrame#TemplateAttachmentBadge[tone="emerald"] { background: @templateEmerald/14; border: 1px solid @templateEmerald/40; border-radius: $badge; }
QFrame#TemplateCard QLabel[tone="amber"] { color: @templateAmber; }
QFrame#TemplateCard QLabel[tone="emerald"] { color: @templateEmerald; }
QFrame#TemplateCard QLabel[role="counter"] { background: @chip; color: @text; border-radius: $badge; padding: 1px 6px; }
QFrame#TemplatePromptPreview { background: @chip; border: 1px solid @cardBorder; border-radius: $inset; }
QPushButton#TemplateCopyLink { color: @danger; padding: 0 4px; }
QFrame#TemplateCard QLabel[role="template-tag"] { background: @chip; color: @muted; border-radius: $badge; padding: 2px 6px; }
QToolButton[role="template-outlined-icon"] { background: transparent; border: 1px solid @cardBorder; border-radius: $button; }
QToolButton[role="template-outlined-icon"]:hover, QToolButton[role="template-outlined-icon"]:focus { background: @chip; }
QFrame#TemplateCard QPushButton[role="filled"] { padding: 6px 10px; }

/* Over a template's artwork. */
QLabel[role="art-pill"] { color: @artInk; background: @artShade/45; border-radius: $badge; padding: 2px 7px; }
QFrame#ArtworkPhotoBadge { background: @accentDeep; border-radius: $badge; }
QLabel[role="art-on-accent"] { color: @onAccent; background: transparent; }
QLabel#ArtworkOrb { color: @artInk; background: @artInk/16; border: 1px solid @artInk/30; border-radius: $artOrb; }
QLabel[role="art-title"] { color: @artInk; background: transparent; }
QLabel[role="art-caption"] { color: @artInk/80; background: transparent; }

/* The settings dialog. */
QFrame#SettingsRail { background: @page; border-right: 1px solid @divider; }
QPushButton[role="settings-tab"] { text-align: left; background: transparent; color: @text; border: none; border-radius: $button; padding: 8px 10px; }
QPushButton[role="settings-tab"]:hover { background: @chip; }
QPushButton[role="settings-tab"]:focus { border: 1px solid @primary; }
QPushButton[role="settings-tab"][selected="true"] { background: @danger/12; color: @danger; font-weight: 600; }
QDialog#SettingsDialog QLineEdit, QDialog#SettingsDialog QPlainTextEdit { background: @card; color: @text; border: 1px solid @cardBorder; border-radius: $compactField; padding: 6px 8px; }
QDialog#SettingsDialog QLineEdit:focus, QDialog#SettingsDialog QPlainTextEdit:focus { border-color: @danger; }
QLabel#SettingsCreatorTag { color: @danger; background: @danger/12; border-radius: $badge; padding: 1px 6px; }
QFrame#SettingsBanner[tone="danger"] { background: @danger/12; border: 1px solid @danger/35; border-radius: $notice; }
QFrame#SettingsBanner[tone="success"] { background: @success/12; border: 1px solid @success/35; border-radius: $notice; }
QFrame#SettingsBanner QLabel { background: transparent; border: none; }
)css";
}
