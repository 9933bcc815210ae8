#pragma once

#include <QColor>

#include <array>

// The named colours of the studio's views. Every view colour is one of these roles; the
// two themes give each role its value, and views read it when they draw.
enum class ColorRole {
    // Pages and cards of the themed screens.
    page,       // the page behind the screens (the scaffold background)
    surface,    // bars and panels
    card,       // cards on a page
    cardBorder, // the thin outline of cards and framed boxes
    divider,    // the hairline between a bar and its page
    text,       // body and title text
    muted,      // secondary text
    chip,       // the fill of neutral pills and counters
    modeBadge,  // the fill of a model's mode badge
    primary,    // the theme's primary colour (links)
    // Tones: text and icons in a named colour, readable on the theme's cards and page.
    danger,
    success,
    info,
    warning,
    // Fills in the accent red (bars, spinners, gradients) and what sits on them.
    accent,
    accentDeep,
    accentTrack, // the unfilled part of an accent bar
    onAccent,
    // The fixed dark chrome of the splash and of the downloads-only window's frame.
    chrome,
    chromeText,
    // The signed-out screens draw in one fixed dark set, whatever the theme.
    authBackground,
    authCard,
    authCardBorder,
    authInput,
    authText,
    authMuted,
    authAccent,
    authAccentDeep,
    authError,
    authSuccess,
    // The toast card over the screens.
    toastSurface,
    toastTitle,
    toastText,
    toastMuted,
    toastError,
    toastSuccess,
    toastInfo,
    // Each area below adds its roles under its own heading.
    // The workspace screen: its body, notices and the enhancer welcome card.
    workspaceNotice, // the dark slate ground of the workspace's notices (white text)
    workspaceAccent, // the accent red of the enhancer welcome card's icons and hint
    // The top bar, the webcam dialog and the adapter dialog.
    topbarGold,    // the star of the credits pill
    topbarTeal,    // the downloads button while downloads run
    topbarCyan,    // the cloud chip while the service answers
    topbarShadow,  // the soft shadow under the floating bar
    cameraSurface, // the webcam dialog's card (always dark)
    cameraGround,  // the near-black ground of the preview
    cameraBorder,  // outlines and the divider of the webcam dialog
    cameraText,
    cameraMuted,
    cameraGreen,    // framing good, the capture button, the live dot
    cameraAmber,    // framing to adjust, the dot before the first frame
    cameraSlate,    // no face found
    cameraRed,      // any other framing code
    cameraBanner,   // the dark ground of the feedback banner
    cameraVeil,     // the veil over the preview while a capture runs
    cameraDisabled, // the capture button while it cannot capture
    // The feed: result bubbles, media frames, speech cards and the generating card.
    feedMuted,     // the tags' and the speech card's secondary texts
    feedAccent,    // the speech card's border, playing bars and "Cloned from" line
    feedPrompt,    // the fill of the prompt bubble
    feedCard,      // the generating card and the speech card
    feedMediaDark, // the dark box behind a video without a poster
    feedOverlay,   // the dark pill of the hover buttons and the video badge
    feedScrim,     // the backdrop of the full-size picture view
    feedShadow,    // the soft shadow under media frames and cards
    // The result bubble's action buttons and chip row.
    actionNoticeSlate,  // the fill of a neutral or success floating notice of a bubble (white text)
    actionStorageFull,  // the full-disk icon of the "Storage Full" card
    actionBubbleButton, // the dark round ground of a bubble's icon buttons
    // The composer: its panel, rows by mode, selector menus and the enhancer panel.
    composerPanel,       // the translucent fill of the composer panel
    composerPanelBorder, // its outline
    composerMenu,        // the ground of an open selector menu (dark slate, or white)
    composerField,       // the ground of the composer's text fields
    // The composer's attachment cards and try-on slots.
    inputsNoticeWarning, // the fill of an amber warning notice (white text)
    inputsPlayMark,      // the round mark over a driving video's first frame
    inputsOnMedia,       // the glyph on that mark
    // The side panel: shell, rail, account card and history.
    sidebarSurface,       // the panel's translucent ground
    sidebarLine,          // its outline, dividers and field borders
    sidebarMuted,         // secondary text and icons, section headers
    sidebarIcon,          // an unselected tab or row icon
    sidebarRowTitle,      // an unselected project title
    sidebarSelectedTitle, // the current project's title
    sidebarSelectedFill,  // the accent tint of the current project
    sidebarHoverFill,     // a hovered row or a row with its menu open
    sidebarEditFill,      // a row in rename
    sidebarTabFill,       // the accent tint of the selected top tab
    sidebarTabShadow,     // the faint shadow under a hovered top tab
    sidebarRailFill,      // the accent tint of the selected rail icon
    sidebarStar,          // the amber star of a pinned project and the credits badge
    sidebarMenu,          // the dark ground of a project's menu
    sidebarMenuText,      // its entries
    sidebarDestructive,   // "Delete" and "Sign Out"
    sidebarOnline,        // the status dot with a profile
    sidebarOffline,       // the status dot without one
    sidebarBarrier,       // the dim layer behind the settings dialog
    // The side panel's mode pages: image, video, enhancer and voice.
    panelAccentText,   // accent-red text and icons of a selection, readable on the panel
    panelSelectedFill, // the solid tinted fill of a selected upscaler or factor chip
    panelSlate,        // the button of a ready template that is not selected
    panelLockedFill,   // the button of a template whose model is not on disk
    panelCyan,         // the tag of a voice model that runs on a cloud GPU only
    panelGreen,        // the outline of the cloning box that holds a recording
    panelRaised,       // the raised fill of the selected voice persona
    // Template galleries, video previews and the settings dialog.
    templateAmber,   // the badge of a template that needs an attachment
    templateEmerald, // the badge of a template that is ready to run
    artInk,          // text and lines over a template's artwork or preview
    artShade,        // the darkening over a template's artwork or preview
    previewRec,      // the recording dot of a video preview
    previewSky,      // the camera icon and progress bar of a video preview
    // The cloud GPU screens.
    cloudCyan,   // provisioning, active steps, image models
    cloudPurple, // storage, large-VRAM models, motion models
    cloudPink,   // try-on models
    cloudOrange, // a fit that is neither optimal nor tight
    // Credits, public profile, personal library and publishing.
    accountScrim,         // the dim layer behind a dialog card
    accountNoticeSuccess, // the fill of a green floating notice (white text)
    accountNoticeWarning, // the fill of an amber floating notice (white text)
    libraryMediaDark,     // the dark ground of a video card's preview
    libraryBadge,         // the translucent black ground of a card's state badge
    count                 // not a role: the number of roles
};

inline constexpr int colorRoleCount = int(ColorRole::count);

// One value per role.
using ColorRoleTable = std::array<QColor, colorRoleCount>;

// The value of a role in the theme in effect now (mid-way during a transition).
QColor themeColor(ColorRole role);

// Corner radii and other shapes the views share, in pixels.
namespace ThemeShape {
inline constexpr int cardRadius = 10;
inline constexpr int badgeRadius = 4;
inline constexpr int pillRadius = 12;
inline constexpr int counterRadius = 8;
inline constexpr int buttonRadius = 6;
inline constexpr int noticeRadius = 8;
inline constexpr int fieldRadius = 10;
inline constexpr int authCardRadius = 18;
inline constexpr int toastRadius = 12;
inline constexpr int composerPanelRadius = 20; // the composer's frosted panel
} // namespace ThemeShape
