#include "theme/taverin_theme.h"

#include <QApplication>
#include <QWidget>

#include <optional>

#include "loop/turn_slicer.h"
#include "theme/app_style_sheet.h"
#include "theme/material_color_scheme.h"
#include "theme/page_colours.h"
#include "theme/theme_restyle.h"

namespace {

QColor rgba(quint32 argb)
{
    return QColor::fromRgba(argb);
}

// The named colours of each theme. Tones are darker in the light theme, so that text
// in them stays readable on white cards and the light page.
ColorRoleTable roleTable(const ThemeData &theme)
{
    const bool dark = theme.isDark();
    ColorRoleTable t;
    auto set = [&t](ColorRole role, const QColor &value) { t[size_t(role)] = value; };
    set(ColorRole::page, theme.scaffoldBackground);
    set(ColorRole::surface, theme.colorScheme.surface);
    set(ColorRole::card, dark ? rgba(0xFF232B37) : rgba(0xFFFFFFFF));
    set(ColorRole::cardBorder, dark ? rgba(0x1AFFFFFF) : rgba(0x14000000));
    set(ColorRole::divider, theme.divider);
    set(ColorRole::text, dark ? rgba(0xFFEEF2F4) : rgba(0xFF1B1F24));
    set(ColorRole::muted, dark ? rgba(0xFF9AA3AE) : rgba(0xFF5A6370));
    set(ColorRole::chip, rgba(0x327F7F7F));
    set(ColorRole::modeBadge, rgba(0x328A42D5));
    set(ColorRole::primary, theme.colorScheme.primary);
    set(ColorRole::danger, dark ? rgba(0xFFFF5252) : rgba(0xFFD32F2F));
    set(ColorRole::success, dark ? rgba(0xFF34D17B) : rgba(0xFF17743F));
    set(ColorRole::info, dark ? rgba(0xFF4F8EF7) : rgba(0xFF2F6BD8));
    set(ColorRole::warning, dark ? rgba(0xFFF5B942) : rgba(0xFFA86A00));
    set(ColorRole::accent, rgba(0xFFFF5252));
    set(ColorRole::accentDeep, rgba(0xFFD32F2F));
    set(ColorRole::accentTrack, rgba(0x28FF5252));
    set(ColorRole::onAccent, rgba(0xFFFFFFFF));
    set(ColorRole::chrome, rgba(0xFF14181F));
    set(ColorRole::chromeText, rgba(0xFFEEF2F4));
    set(ColorRole::authBackground, rgba(0xFF0F1115));
    set(ColorRole::authCard, rgba(0xFF181B22));
    set(ColorRole::authCardBorder, rgba(0xFF2A2F3A));
    set(ColorRole::authInput, rgba(0xFF11141A));
    set(ColorRole::authText, rgba(0xFFEEF2F4));
    set(ColorRole::authMuted, rgba(0xFF9AA3AE));
    set(ColorRole::authAccent, rgba(0xFFFF5252));
    set(ColorRole::authAccentDeep, rgba(0xFFD32F2F));
    set(ColorRole::authError, rgba(0xFFFF6B6B));
    set(ColorRole::authSuccess, rgba(0xFF66BB6A));
    set(ColorRole::toastSurface, dark ? rgba(0xFF1B2029) : rgba(0xFFFFFFFF));
    set(ColorRole::toastTitle, dark ? rgba(0xFFFFFFFF) : rgba(0xFF1A202C));
    set(ColorRole::toastText, dark ? rgba(0xB3FFFFFF) : rgba(0xFF4A5568));
    set(ColorRole::toastMuted, dark ? rgba(0x99FFFFFF) : rgba(0xFF4A5568));
    set(ColorRole::toastError, rgba(0xFFFF5252));
    set(ColorRole::toastSuccess, rgba(0xFF34D17B));
    set(ColorRole::toastInfo, rgba(0xFF3368A8));
    // The workspace screen: its body, notices and the enhancer welcome card.
    set(ColorRole::workspaceNotice, rgba(0xFF1E293B));
    set(ColorRole::workspaceAccent, dark ? rgba(0xFFFF5252) : rgba(0xFFD32F2F));
    // The top bar, the webcam dialog and the adapter dialog.
    set(ColorRole::topbarGold, dark ? rgba(0xFFFFC857) : rgba(0xFF8A5A12));
    set(ColorRole::topbarTeal, dark ? rgba(0xFF2DD4BF) : rgba(0xFF0F766E));
    set(ColorRole::topbarCyan, dark ? rgba(0xFF26C6DA) : rgba(0xFF00838F));
    set(ColorRole::topbarShadow, dark ? rgba(0x40000000) : rgba(0x1A000000));
    set(ColorRole::cameraSurface, rgba(0xFF161A21));
    set(ColorRole::cameraGround, rgba(0xFF07090C));
    set(ColorRole::cameraBorder, rgba(0x1FFFFFFF));
    set(ColorRole::cameraText, rgba(0xFFEEF2F4));
    set(ColorRole::cameraMuted, rgba(0xFF9AA3AE));
    set(ColorRole::cameraGreen, rgba(0xFF15803D));
    set(ColorRole::cameraAmber, rgba(0xFFF59E0B));
    set(ColorRole::cameraSlate, rgba(0xFF94A3B8));
    set(ColorRole::cameraRed, rgba(0xFFF87171));
    set(ColorRole::cameraBanner, rgba(0xE60B0E13));
    set(ColorRole::cameraVeil, rgba(0x99000000));
    set(ColorRole::cameraDisabled, rgba(0xFF2A303A));
    // The feed: result bubbles, media frames, speech cards and the generating card.
    set(ColorRole::feedMuted, dark ? rgba(0xFF9AA6AE) : rgba(0xFF6B7474));
    set(ColorRole::feedAccent, rgba(0xFFE53935));
    set(ColorRole::feedPrompt, dark ? rgba(0xFF2A3340) : rgba(0xFFFFFFFF));
    set(ColorRole::feedCard, dark ? rgba(0xFF1B212B) : rgba(0xFFFFFFFF));
    set(ColorRole::feedMediaDark, rgba(0xFF0E1117));
    set(ColorRole::feedOverlay, rgba(0xB3000000));
    set(ColorRole::feedScrim, rgba(0xD9000000));
    set(ColorRole::feedShadow, dark ? rgba(0x59000000) : rgba(0x26000000));
    // The result bubble's action buttons and chip row.
    set(ColorRole::actionNoticeSlate, rgba(0xFF1E293B));
    set(ColorRole::actionStorageFull, dark ? rgba(0xFFFFA726) : rgba(0xFFC25E00));
    set(ColorRole::actionBubbleButton, rgba(0x73000000));
    // The composer: its panel, rows by mode, selector menus and the enhancer panel.
    set(ColorRole::composerPanel, dark ? rgba(0xE01B2029) : rgba(0xEBFFFFFF));
    set(ColorRole::composerPanelBorder, dark ? rgba(0x24FFFFFF) : rgba(0x1A000000));
    set(ColorRole::composerMenu, dark ? rgba(0xFF1E293B) : rgba(0xFFFFFFFF));
    set(ColorRole::composerField, dark ? rgba(0x14FFFFFF) : rgba(0x0A000000));
    // The composer's attachment cards and try-on slots.
    set(ColorRole::inputsNoticeWarning, rgba(0xFFA86A00));
    set(ColorRole::inputsPlayMark, rgba(0x99000000));
    set(ColorRole::inputsOnMedia, rgba(0xFFFFFFFF));
    // The side panel: shell, rail, account card and history.
    set(ColorRole::sidebarSurface, dark ? rgba(0xC2232B37) : rgba(0xB3FFFFFF));
    set(ColorRole::sidebarLine, dark ? rgba(0x1AFFFFFF) : rgba(0x12000000));
    set(ColorRole::sidebarMuted, dark ? rgba(0xFF9AA6AE) : rgba(0xFF6B7474));
    set(ColorRole::sidebarIcon, dark ? rgba(0xB3FFFFFF) : rgba(0x8A000000));
    set(ColorRole::sidebarRowTitle, dark ? rgba(0xFFFFFFFF) : rgba(0xFF14181F));
    set(ColorRole::sidebarSelectedTitle, dark ? rgba(0xFFFFFFFF) : rgba(0xFFD32F2F));
    set(ColorRole::sidebarSelectedFill, dark ? rgba(0x29D32F2F) : rgba(0x1AD32F2F));
    set(ColorRole::sidebarHoverFill, dark ? rgba(0x14FFFFFF) : rgba(0x0D000000));
    set(ColorRole::sidebarEditFill, dark ? rgba(0x0FFFFFFF) : rgba(0x0A000000));
    set(ColorRole::sidebarTabFill, dark ? rgba(0x33D32F2F) : rgba(0x1AD32F2F));
    set(ColorRole::sidebarTabShadow, dark ? rgba(0x40000000) : rgba(0x14000000));
    set(ColorRole::sidebarRailFill, dark ? rgba(0x38D32F2F) : rgba(0x24D32F2F));
    set(ColorRole::sidebarStar, rgba(0xFFF5B942));
    set(ColorRole::sidebarMenu, rgba(0xFF21252D));
    set(ColorRole::sidebarMenuText, rgba(0xFFFFFFFF));
    set(ColorRole::sidebarDestructive, dark ? rgba(0xFFFF5252) : rgba(0xFFD32F2F));
    set(ColorRole::sidebarOnline, rgba(0xFF34D17B));
    set(ColorRole::sidebarOffline, rgba(0xFF8A929C));
    set(ColorRole::sidebarBarrier, dark ? rgba(0x8C000000) : rgba(0x59000000));
    // The side panel's mode pages: image, video, enhancer and voice.
    set(ColorRole::panelAccentText, dark ? rgba(0xFFFF6B6B) : rgba(0xFFD32F2F));
    set(ColorRole::panelSelectedFill, dark ? rgba(0xFF281F26) : rgba(0xFFFFF0F3));
    set(ColorRole::panelSlate, rgba(0xFF1E293B));
    set(ColorRole::panelLockedFill, rgba(0xFF2D1E24));
    set(ColorRole::panelCyan, dark ? rgba(0xFF26C6DA) : rgba(0xFF0097A7));
    set(ColorRole::panelGreen, rgba(0xFF2E7D32));
    set(ColorRole::panelRaised, dark ? rgba(0xFF262D38) : rgba(0xFFFFFFFF));
    // Template galleries, video previews and the settings dialog.
    set(ColorRole::templateAmber, dark ? rgba(0xFFF59E0B) : rgba(0xFFB45309));
    set(ColorRole::templateEmerald, dark ? rgba(0xFF10B981) : rgba(0xFF047857));
    set(ColorRole::artInk, rgba(0xFFFFFFFF));
    set(ColorRole::artShade, rgba(0xFF000000));
    set(ColorRole::previewRec, rgba(0xFFEF4444));
    set(ColorRole::previewSky, rgba(0xFF38BDF8));
    // The cloud GPU screens.
    set(ColorRole::cloudCyan, dark ? rgba(0xFF4DD0E1) : rgba(0xFF00798A));
    set(ColorRole::cloudPurple, dark ? rgba(0xFFCE93D8) : rgba(0xFF8E24AA));
    set(ColorRole::cloudPink, dark ? rgba(0xFFF48FB1) : rgba(0xFFC2185B));
    set(ColorRole::cloudOrange, dark ? rgba(0xFFFFAB40) : rgba(0xFFC25E00));
    // Credits, public profile, personal library and publishing.
    set(ColorRole::accountScrim, dark ? rgba(0x99000000) : rgba(0x66000000));
    set(ColorRole::accountNoticeSuccess, rgba(0xFF1E8E4E));
    set(ColorRole::accountNoticeWarning, rgba(0xFFA86A00));
    set(ColorRole::libraryMediaDark, rgba(0xFF0E1117));
    set(ColorRole::libraryBadge, rgba(0x99000000));
    return t;
}

// The theme around a generated scheme: the roles the studio sets itself, and the named colours.
ThemeData finished(const MaterialColorScheme &scheme)
{
    ThemeData theme;
    theme.colorScheme = scheme;
    if (scheme.dark) {
        theme.colorScheme.surface = QColor::fromRgba(0xFF232B37);
        theme.colorScheme.surfaceContainerHighest = QColor::fromRgba(0xFF2A3340);
        theme.scaffoldBackground = QColor::fromRgba(PageColours::dark);
        theme.divider = QColor::fromRgba(0x1AFFFFFF);
    } else {
        theme.colorScheme.surface = QColor::fromRgba(0xFFF4F2EC);
        theme.colorScheme.surfaceContainerHighest = QColor(Qt::white);
        theme.scaffoldBackground = QColor::fromRgba(PageColours::light);
        theme.divider = QColor::fromRgba(0x12000000);
    }
    theme.roles = roleTable(theme);
    return theme;
}

// One of the two themes: made ahead a few roles a turn (TaverinTheme::prepare), or what is
// left of it at once where it is wanted first.
struct ThemeMaking
{
    std::optional<MaterialColorScheme::Making> making;
    std::optional<ThemeData> made;

    // Makes roles until `deadline` (at least one), or all of them without one; true once
    // the theme is made.
    bool makeUntil(bool dark, const QDeadlineTimer &deadline = QDeadlineTimer::Forever);
};

ThemeMaking &themeOf(bool dark)
{
    static ThemeMaking themes[2];
    return themes[dark ? 1 : 0];
}

ThemeData &currentTheme()
{
    static ThemeData theme = TaverinTheme::dark();
    return theme;
}

// Dropping the application's sheet deletes its style and the caches where that style keeps
// each widget's rules, and Qt unpolishes only the polished widgets. A widget whose rules the
// sheet looked up before its polish (a frame asks for its margins as it is made; the hidden
// widgets made ahead wait for their polish in steps, IdleWork::polishing) keeps the mark that
// the sheet styles it, which tells the next sheet's style that it already hears of the
// widget's end: it does not, and the rules it keeps of the widget outlive it (setting the
// same sheet again walks them, through the freed widget). The mark is taken off as
// unpolishing takes it off the others.
void letGoOfDroppedSheet()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->testAttribute(Qt::WA_StyleSheet) && !widget->testAttribute(Qt::WA_WState_Polished))
            widget->setAttribute(Qt::WA_StyleSheet, false);
    }
}

ThemeNotifier *themeNotifier()
{
    static ThemeNotifier *notifier = new ThemeNotifier;
    return notifier;
}

// One of the two themes, what is left of it made now.
const ThemeData &madeNow(bool dark)
{
    ThemeMaking &theme = themeOf(dark);
    theme.makeUntil(dark);
    return *theme.made;
}

bool ThemeMaking::makeUntil(bool dark, const QDeadlineTimer &deadline)
{
    if (made)
        return true;
    if (!making)
        making.emplace(TaverinTheme::seedColor, dark);
    do
        making->makeNext();
    while (!making->done() && !deadline.hasExpired());
    if (!making->done())
        return false;
    made = finished(making->scheme());
    making.reset();
    emit themeNotifier()->made();
    return true;
}

} // namespace

QPalette ThemeData::palette() const
{
    const MaterialColorScheme &s = colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerHighest);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerHighest);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.tertiary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, s.outlineVariant);
    p.setColor(QPalette::Mid, s.outline);
    p.setColor(QPalette::Dark, s.surfaceDim);
    p.setColor(QPalette::Shadow, s.shadow);
    // Disabled content: the surface's text at 38 %, as Material does.
    const QColor disabled = withAlpha(s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
                      QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabled);
    // The surface's text at 12 % over the button, opaque: Qt's own button drawing drops
    // the alpha of a translucent button colour, and a disabled button of a dialog Qt draws
    // (the file dialog's "Open") came out white, its label unreadable.
    p.setColor(QPalette::Disabled, QPalette::Button, lerpColor(s.surfaceContainerHighest, s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
    return p;
}

ThemeData ThemeData::lerp(const ThemeData &a, const ThemeData &b, double t)
{
    ThemeData result;
    result.colorScheme = MaterialColorScheme::lerp(a.colorScheme, b.colorScheme, t);
    result.scaffoldBackground = lerpColor(a.scaffoldBackground, b.scaffoldBackground, t);
    result.divider = lerpColor(a.divider, b.divider, t);
    for (size_t i = 0; i < result.roles.size(); ++i)
        result.roles[i] = lerpColor(a.roles[i], b.roles[i], t);
    return result;
}

const ThemeData &TaverinTheme::light()
{
    return madeNow(false);
}

const ThemeData &TaverinTheme::dark()
{
    return madeNow(true);
}

void TaverinTheme::prepare()
{
    for (const bool dark : {true, false}) {
        if (isMade(dark))
            continue;
        // The dark theme is the first one shown; the light one waits for the toggle.
        TurnSlicer::instance()->add(
            dark ? TurnSlicer::Lane::now : TurnSlicer::Lane::ahead, themeNotifier(),
            [dark](const QDeadlineTimer &deadline) { return themeOf(dark).makeUntil(dark, deadline); });
    }
}

bool TaverinTheme::isMade(bool dark)
{
    return themeOf(dark).made.has_value();
}

bool TaverinTheme::isDark(const QWidget *context)
{
    if (!context)
        return current().isDark();
    // Dark themes put light text on a dark page.
    const QPalette &palette = context->palette();
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

const ThemeData &TaverinTheme::current()
{
    return currentTheme();
}

void TaverinTheme::apply(const ThemeData &theme)
{
    // A restyle under way in slices leaves the rest to this one.
    ThemeRestyle *restyle = ThemeRestyle::active();
    if (restyle)
        restyle->abandon();
    replaceStyle(theme, restyle != nullptr);
    emit themeNotifier()->changed();
}

void TaverinTheme::replaceStyle(const ThemeData &theme, bool restyleAll)
{
    currentTheme() = theme;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The sheet styles every widget that carries an object name or a role; the
        // palette serves the rest. Setting the sheet re-polishes every polished widget now.
        // Replacing a sheet in place makes Qt polish each widget once for every widget
        // above it (a deep window pays many times over); dropping the old sheet first
        // and setting the new one polishes each widget twice.
        const QString sheet = AppStyleSheet::build(theme);
        if (!app->styleSheet().isEmpty() && (app->styleSheet() != sheet || restyleAll)) {
            app->setStyleSheet(QString());
            letGoOfDroppedSheet();
        }
        QApplication::setPalette(theme.palette());
        app->setStyleSheet(sheet);
    }
}

void TaverinTheme::replaceSheetInPlace(const ThemeData &theme)
{
    currentTheme() = theme;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const QString sheet = AppStyleSheet::build(theme);
    // A sheet replaced in place restyles each widget whose rules the style's caches hold,
    // and everything inside it, there and then: with the caches let go first, none. (With
    // no sheet before, the new one restyles every widget now.) The sheet goes first, so
    // that what the palette's change asks of the style is worked out by the new one.
    app->style()->unpolish(app);
    app->setStyleSheet(sheet);
    QApplication::setPalette(theme.palette());
}

ThemeNotifier *TaverinTheme::notifier()
{
    return themeNotifier();
}

QColor themeColor(ColorRole role)
{
    return TaverinTheme::current().color(role);
}
