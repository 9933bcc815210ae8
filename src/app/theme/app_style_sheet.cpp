#include "theme/app_style_sheet.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include "theme/color_roles.h"
#include "theme/style_sheet_parts.h"
#include "theme/taverin_theme.h"

namespace {

// Written as "@role" below; every name must be a ColorRole.
const QHash<QString, ColorRole> &roleNames()
{
    static const QHash<QString, ColorRole> names{
        {"page", ColorRole::page},
        {"surface", ColorRole::surface},
        {"card", ColorRole::card},
        {"cardBorder", ColorRole::cardBorder},
        {"divider", ColorRole::divider},
        {"text", ColorRole::text},
        {"muted", ColorRole::muted},
        {"chip", ColorRole::chip},
        {"modeBadge", ColorRole::modeBadge},
        {"primary", ColorRole::primary},
        {"danger", ColorRole::danger},
        {"success", ColorRole::success},
        {"info", ColorRole::info},
        {"warning", ColorRole::warning},
        {"accent", ColorRole::accent},
        {"accentDeep", ColorRole::accentDeep},
        {"accentTrack", ColorRole::accentTrack},
        {"onAccent", ColorRole::onAccent},
        {"chrome", ColorRole::chrome},
        {"chromeText", ColorRole::chromeText},
        {"authBackground", ColorRole::authBackground},
        {"authCard", ColorRole::authCard},
        {"authCardBorder", ColorRole::authCardBorder},
        {"authInput", ColorRole::authInput},
        {"authText", ColorRole::authText},
        {"authMuted", ColorRole::authMuted},
        {"authAccent", ColorRole::authAccent},
        {"authAccentDeep", ColorRole::authAccentDeep},
        {"authError", ColorRole::authError},
        {"authSuccess", ColorRole::authSuccess},
        {"toastSurface", ColorRole::toastSurface},
        {"toastTitle", ColorRole::toastTitle},
        {"toastText", ColorRole::toastText},
        {"toastMuted", ColorRole::toastMuted},
        {"toastError", ColorRole::toastError},
        {"toastSuccess", ColorRole::toastSuccess},
        {"toastInfo", ColorRole::toastInfo},
        // The workspace screen: its body, notices and the enhancer welcome card.
        {"workspaceNotice", ColorRole::workspaceNotice},
        {"workspaceAccent", ColorRole::workspaceAccent},
        // The top bar, the webcam dialog and the adapter dialog.
        {"topbarGold", ColorRole::topbarGold},
        {"topbarTeal", ColorRole::topbarTeal},
        {"topbarCyan", ColorRole::topbarCyan},
        {"topbarShadow", ColorRole::topbarShadow},
        {"cameraSurface", ColorRole::cameraSurface},
        {"cameraGround", ColorRole::cameraGround},
        {"cameraBorder", ColorRole::cameraBorder},
        {"cameraText", ColorRole::cameraText},
        {"cameraMuted", ColorRole::cameraMuted},
        {"cameraGreen", ColorRole::cameraGreen},
        {"cameraAmber", ColorRole::cameraAmber},
        {"cameraSlate", ColorRole::cameraSlate},
        {"cameraRed", ColorRole::cameraRed},
        {"cameraBanner", ColorRole::cameraBanner},
        {"cameraVeil", ColorRole::cameraVeil},
        {"cameraDisabled", ColorRole::cameraDisabled},
        // The feed: result bubbles, media frames, speech cards and the generating card.
        {"feedMuted", ColorRole::feedMuted},
        {"feedAccent", ColorRole::feedAccent},
        {"feedPrompt", ColorRole::feedPrompt},
        {"feedCard", ColorRole::feedCard},
        {"feedMediaDark", ColorRole::feedMediaDark},
        {"feedOverlay", ColorRole::feedOverlay},
        {"feedScrim", ColorRole::feedScrim},
        {"feedShadow", ColorRole::feedShadow},
        // The result bubble's action buttons and chip row.
        {"actionNoticeSlate", ColorRole::actionNoticeSlate},
        {"actionStorageFull", ColorRole::actionStorageFull},
        {"actionBubbleButton", ColorRole::actionBubbleButton},
        // The composer: its panel, rows by mode, selector menus and the enhancer panel.
        {"composerPanel", ColorRole::composerPanel},
        {"composerPanelBorder", ColorRole::composerPanelBorder},
        {"composerMenu", ColorRole::composerMenu},
        {"composerField", ColorRole::composerField},
        // The composer's attachment cards and try-on slots.
        {"inputsNoticeWarning", ColorRole::inputsNoticeWarning},
        {"inputsPlayMark", ColorRole::inputsPlayMark},
        {"inputsOnMedia", ColorRole::inputsOnMedia},
        // The side panel: shell, rail, account card and history.
        {"sidebarSurface", ColorRole::sidebarSurface},
        {"sidebarLine", ColorRole::sidebarLine},
        {"sidebarMuted", ColorRole::sidebarMuted},
        {"sidebarIcon", ColorRole::sidebarIcon},
        {"sidebarRowTitle", ColorRole::sidebarRowTitle},
        {"sidebarSelectedFill", ColorRole::sidebarSelectedFill},
        {"sidebarSelectedTitle", ColorRole::sidebarSelectedTitle},
        {"sidebarHoverFill", ColorRole::sidebarHoverFill},
        {"sidebarEditFill", ColorRole::sidebarEditFill},
        {"sidebarTabFill", ColorRole::sidebarTabFill},
        {"sidebarTabShadow", ColorRole::sidebarTabShadow},
        {"sidebarRailFill", ColorRole::sidebarRailFill},
        {"sidebarStar", ColorRole::sidebarStar},
        {"sidebarMenu", ColorRole::sidebarMenu},
        {"sidebarMenuText", ColorRole::sidebarMenuText},
        {"sidebarDestructive", ColorRole::sidebarDestructive},
        {"sidebarOnline", ColorRole::sidebarOnline},
        {"sidebarOffline", ColorRole::sidebarOffline},
        {"sidebarBarrier", ColorRole::sidebarBarrier},
        // The side panel's mode pages: image, video, enhancer and voice.
        {"panelAccentText", ColorRole::panelAccentText},
        {"panelSelectedFill", ColorRole::panelSelectedFill},
        {"panelSlate", ColorRole::panelSlate},
        {"panelLockedFill", ColorRole::panelLockedFill},
        {"panelCyan", ColorRole::panelCyan},
        {"panelGreen", ColorRole::panelGreen},
        {"panelRaised", ColorRole::panelRaised},
        // Template galleries, video previews and the settings dialog.
        {"templateAmber", ColorRole::templateAmber},
        {"templateEmerald", ColorRole::templateEmerald},
        {"artInk", ColorRole::artInk},
        {"artShade", ColorRole::artShade},
        {"previewRec", ColorRole::previewRec},
        {"previewSky", ColorRole::previewSky},
        // The cloud GPU screens.
        {"cloudCyan", ColorRole::cloudCyan},
        {"cloudPurple", ColorRole::cloudPurple},
        {"cloudPink", ColorRole::cloudPink},
        {"cloudOrange", ColorRole::cloudOrange},
        // Credits, public profile, personal library and publishing.
        {"accountScrim", ColorRole::accountScrim},
        {"accountNoticeSuccess", ColorRole::accountNoticeSuccess},
        {"accountNoticeWarning", ColorRole::accountNoticeWarning},
        {"libraryMediaDark", ColorRole::libraryMediaDark},
        {"libraryBadge", ColorRole::libraryBadge},
    };
    return names;
}

// Written as "$name" below: the radii in pixels by purpose, the shared ones from ThemeShape
// (which views also paint with); a round control's radius is half its side.
const QHash<QString, int> &shapeNames()
{
    static const QHash<QString, int> names{
        {"card", ThemeShape::cardRadius},
        {"badge", ThemeShape::badgeRadius},
        {"pill", ThemeShape::pillRadius},
        {"counter", ThemeShape::counterRadius},
        {"button", ThemeShape::buttonRadius},
        {"notice", ThemeShape::noticeRadius},
        {"field", ThemeShape::fieldRadius},
        {"authCard", ThemeShape::authCardRadius},
        // Bars and small marks.
        {"hairlineBar", 1},  // the voice preview's 3 px progress bar
        {"bar", 2},          // progress bars and slider grooves
        {"meter", 3},        // the cloud screens' progress bars
        {"dot", 3},          // a 6 px status dot
        {"scrollHandle", 4}, // a scroll bar's handle
        {"bubbleTail", 4},   // the prompt bubble's corner towards its sender
        {"creditsBadge", 6}, // the side panel's credits badge
        {"sliderHandle", 7}, // a 14 px slider handle
        // Controls.
        {"compactButton", 8},  // buttons inside cards and tool dialogs
        {"largeButton", 10},   // full-width and capture buttons, the top bar's square buttons
        {"primaryButton", 12}, // the new-chat and submit buttons
        {"tab", 10},           // the side panel's tabs and rail buttons
        {"tabStrip", 14},      // the frame around the side panel's tabs
        {"compactField", 8},   // text fields of dialogs and side-panel pages
        {"largeField", 12},    // the prompt field and the history search
        {"smallChip", 10},     // the generating card's model chip
        {"composerChip", 13},  // the composer's 26 px chips and badge
        {"chip", 14},          // chips: panel and filter chips, the top bar's project and buy chips
        {"galleryChip", 16},   // a template gallery's category chips
        {"statusPill", 15},    // the top bar's engine and credits pills
        {"modeSwitch", 17},    // the top bar's mode switch
        {"overlayPill", 20},   // the action pill over a picture
        {"actionButton", 15},  // a result's 30 px round action buttons
        {"playButton", 14},    // a voice preset's 28 px play button
        {"speechPlay", 24},    // a speech card's 48 px play button
        {"railAvatar", 22},    // the rail's 44 px avatar button
        // Tiles and ornaments.
        {"tile", 10},       // icon and logo tiles
        {"presetIcon", 16}, // a voice preset's 32 px icon
        {"panelOrb", 17},   // the 34 px orb on a side-panel template
        {"artOrb", 23},     // the 46 px orb on a template's artwork
        // Surfaces.
        {"inset", 8},                                       // a framed area inside a card (the prompt preview)
        {"well", 10},                                       // a tinted area inside a feed card
        {"menu", 10},                                       // a project's pop-up menu
        {"popup", 12},                                      // the account menu
        {"largeCard", 12},                                  // template cards, the account card, the composer's areas
        {"dialog", 14},                                     // a dialog's card over the barrier
        {"feedNotice", 14},                                 // a failed result's box
        {"alertDialog", 16},                                // the storage-full dialog's card
        {"heroCard", 16},                                   // the enhancer's welcome card
        {"bubble", 16},                                     // the prompt bubble
        {"sidePanel", 16},                                  // the side panel's frame
        {"speechCard", 18},                                 // a speech result's card
        {"toolDialog", 18},                                 // the webcam dialog's card
        {"composerPanel", ThemeShape::composerPanelRadius}, // the composer's panel
        {"feedCard", 20},                                   // the generating card
    };
    return names;
}

QString css(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The sheet, with colours as @role (or @role/NN for NN % opacity) and radii as $name.
const char *const kTemplate = R"css(
QWidget { color: @text; }
QToolTip { color: @text; background: @surface; border: 1px solid @cardBorder; padding: 4px; }
QDialog { background: @surface; }

/* Pages, bars and cards. */
QWidget[role="page"] { background: @page; }
QWidget[role="bar"] { background: @surface; }
QWidget[role="chrome"] { background: @chrome; }
QWidget[role="card"] { background: @card; border: 1px solid @cardBorder; border-radius: $card; }
[role="card"] QLabel[role] { border: none; background: transparent; }
QFrame[role="framed"] { background: transparent; border: 1px solid @cardBorder; border-radius: $card; }
QFrame[role="framed"] QLabel[role] { border: none; }
QFrame[role="framed"][tone="danger"] { border-color: @danger; }
QFrame[role="divider"] { background: @divider; border: none; min-height: 1px; max-height: 1px; }
QScrollArea[role="transparent"], QScrollArea[role="transparent"] > QWidget > QWidget { background: transparent; }

/* Small labels. */
QLabel[role="badge"] { background: @modeBadge; color: @text; border-radius: $badge; padding: 1px 6px; font-size: 10px; font-weight: 600; }
QLabel[role="counter"] { background: @chip; color: @text; border-radius: $counter; padding: 0 6px; }
QWidget[role="pill"] { background: @chip; border-radius: $pill; }
QWidget[role="pill"][tone="success"] { background: @success/16; }
[role="pill"] QLabel[role] { background: transparent; }
QLabel[role="title"] { color: @text; }
[role="muted"] { color: @muted; }
[tone="danger"] { color: @danger; }
[tone="success"] { color: @success; }
[tone="info"] { color: @info; }
[tone="warning"] { color: @warning; }
[tone="muted"] { color: @muted; }
[tone="on-accent"] { color: @onAccent; }
[tone="auth-muted"] { color: @authMuted; }

/* Buttons. */
/* Controls that draw their own focus ring along their rounded shape (FocusRing): no square one. */
[focusRing="true"] { outline: none; }
QToolButton[role="icon-button"] { background: transparent; border: none; border-radius: $button; padding: 2px; }
QToolButton[role="icon-button"]:hover { background: @chip; }
QToolButton[role="icon-button"]:focus { background: @chip; border: 1px solid @primary; }
QPushButton[role="text-button"] { background: transparent; border: none; border-radius: $button; padding: 4px 8px; }
QPushButton[role="text-button"]:hover { background: @chip; }
QPushButton[role="outlined"] { background: transparent; border: 1px solid; border-radius: $button; padding: 4px 10px; }
QPushButton[role="outlined"]:hover { background: @chip; }
QPushButton[role="filled"] { background: @accentDeep; color: @onAccent; border: none; border-radius: $button; padding: 6px 14px; }
QPushButton[role="filled"]:hover { background: @accent; }
QPushButton[role="filled"]:disabled { background: @chip; color: @muted; }
QPushButton[role="outlined"]:disabled, QPushButton[role="text-button"]:disabled { color: @muted; }
QPushButton[role="plain"] { background: transparent; border: 1px solid @cardBorder; border-radius: $button; padding: 6px 14px; }
QPushButton[role="plain"]:hover { background: @chip; }
QProgressBar[role="accent-bar"] { border: none; border-radius: $bar; background: @accentTrack; }
QProgressBar[role="accent-bar"]::chunk { border-radius: $bar; background: @accent; }

/* The floating notice at the bottom of a window. */
QLabel#BottomNotice { color: @onAccent; background: transparent; }

/* The fixed dark chrome of the splash. */
QLabel[role="chrome-title"] { color: @chromeText; }

/* The signed-out screens: one fixed dark set in both themes. */
QWidget[role="auth-card"] { background: @authCard; border: 1px solid @authCardBorder; border-radius: $authCard; }
QLabel[role="auth-text"] { color: @authText; background: transparent; }
QLabel[role="auth-muted"] { color: @authMuted; background: transparent; }
QLabel[role="auth-error"] { color: @authError; background: transparent; }
QWidget[role="auth-field"] { background: @authInput; border: 1px solid @authCardBorder; border-radius: $field; }
QWidget[role="auth-field"][alert="true"] { border-color: @authAccent; }
[role="auth-field"] QLabel[role] { border: none; }
QLineEdit[role="auth-input"] { background: transparent; border: none; color: @authText; selection-background-color: @authAccentDeep; }
QToolButton[role="auth-icon"] { background: transparent; border: none; color: @authMuted; }
QPushButton[role="auth-link"] { color: @authAccent; background: transparent; border: none; border-radius: $button; padding: 4px 7px; }
QPushButton[role="auth-link"]:disabled { color: @authAccent; }
QPushButton[role="auth-link"][muted="true"], QPushButton[role="auth-link"][muted="true"]:disabled { color: @authMuted; }
QWidget[role="auth-banner"] { border-radius: $field; }
QWidget[role="auth-banner"][tone="danger"] { background: @authError/12; border: 1px solid @authError/35; }
QWidget[role="auth-banner"][tone="success"] { background: @authSuccess/12; border: 1px solid @authSuccess/35; }
[role="auth-banner"] QLabel[role] { border: none; background: transparent; }
QLabel[role="auth-banner-icon"][tone="danger"] { color: @authError; }
QLabel[role="auth-banner-icon"][tone="success"] { color: @authSuccess; }

/* The toast card (drawn by hand; its texts come from here). */
QLabel[role="toast-title"] { color: @toastTitle; }
QLabel[role="toast-text"], ClampedText[role="toast-text"] { color: @toastText; }
QToolButton[role="toast-close"] { color: @toastMuted; background: transparent; border: none; }
[tone="toast-error"] { color: @toastError; }
[tone="toast-success"] { color: @toastSuccess; }
[tone="toast-info"] { color: @toastInfo; }
QPushButton[role="toast-more"] { border: none; padding: 2px 0px; text-align: left; color: @primary; background: transparent; }
)css";

} // namespace

namespace AppStyleSheet {

QString source()
{
    QString sheet = QString::fromUtf8(kTemplate);
    for (const char *part : StyleSheetParts::all())
        sheet += QString::fromUtf8(part);
    return sheet;
}

QString build(const ThemeData &theme)
{
    const QString sheet = source();
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)(?:/(\\d+))?|\\$([A-Za-z]+)"));
    QString out;
    out.reserve(sheet.size() + sheet.size() / 4);
    qsizetype last = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(sheet).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        // An unknown name stays as written, so the sheet's test finds it.
        if (match.hasCaptured(3)) {
            const auto radius = shapeNames().constFind(match.captured(3));
            Q_ASSERT_X(radius != shapeNames().constEnd(), "AppStyleSheet", "unknown shape token");
            out += radius != shapeNames().constEnd() ? QString::number(*radius) + QStringLiteral("px")
                                                     : match.captured(0);
            continue;
        }
        const auto role = roleNames().constFind(match.captured(1));
        Q_ASSERT_X(role != roleNames().constEnd(), "AppStyleSheet", "unknown colour role");
        if (role == roleNames().constEnd()) {
            out += match.captured(0);
            continue;
        }
        QColor value = theme.color(*role);
        if (match.hasCaptured(2))
            value.setAlphaF(float(match.captured(2).toInt() / 100.0));
        out += css(value);
    }
    out += QStringView(sheet).mid(last);
    return out;
}

std::optional<int> shapeRadius(const QString &name)
{
    const auto radius = shapeNames().constFind(name);
    return radius != shapeNames().constEnd() ? std::optional<int>(*radius) : std::nullopt;
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    if (!widget || widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // Not polished yet (a widget being made, or one waiting in a theme's restyle): its
    // first polish reads the property. Polishing it here would work out its style now
    // and again at that polish, which drops what was worked out before it.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace AppStyleSheet
