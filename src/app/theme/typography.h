#pragma once

#include <QFont>

// The text roles of the studio: each names what a text is for and gives its pixel size
// (fractional ones included) and weight; views ask for a role, never for a size.
enum class TextRole {
    // Brand and titles, largest first.
    brand,          // 24 extra bold: the studio's name over the sign-in card
    screenTitle,    // 22 bold: a sign-in card's title, a template gallery's title
    splashBrand,    // 20 extra bold: the studio's name on the start-up splash
    pageTitle,      // 20 bold: a screen's heading (library, enhancer welcome, cloud screens)
    headline,       // 18 bold: the heading of a large dialog (settings, a moderation verdict)
    dialogTitle,    // 17 bold: a dialog's title, an empty page's title, a GPU's name as a heading
    toolTitle,      // 16 bold: a tool dialog's title (webcam, adapters, provisioning)
    brandMark,      // 16 bold: the brand letter in the top bar
    figure,         // 16 bold: an amount shown large (the credit balance)
    galleryMessage, // 16 demibold: a template gallery's message when it shows no card
    sectionTitle,   // 15 bold: a side-panel page's title, a section's or card's title
    emptyMessage,   // 15 medium: the workspace's message over an empty feed
    primaryButton,  // 15 demibold: the main button of a sign-in form
    barTitle,       // 14 extra bold: the project's title in the top bar
    cardTitle,      // 14 bold: a cloud card's heading or headline figure
    optionTitle,    // 14 demibold: the name of an option to pick (a credit pack)
    input,          // 14: text typed into a sign-in field
    toastTitle,     // 13.5 bold: a toast's title
    // Running text and the labels beside it.
    bodyBold,   // 13 bold: an item's title in a list, a step reached
    label,      // 13 demibold: a heading inside a card, a field's caption, a link, a panel's button
    bodyMedium, // 13 medium: a project's name in the history list
    body,       // 13: running text of dialogs, banners and cards
    cardName,   // 12.5 bold: a name on a side-panel card
    fieldLabel, // 12.5 demibold: the label over a form field, the connection state
    secondary,  // 12.5: subtitles and secondary lines
    // Captions and small print, by size; the weight names the emphasis.
    captionBold,   // 12 bold: a selected tab or mode pill, a value in a table
    captionStrong, // 12 demibold: chip texts, model names on cards, small headings
    captionMedium, // 12 medium: a side-panel tab
    caption,       // 12: captions, notes, subtitles and menu lines
    hintBold,      // 11.5 bold: a slider's value
    hintStrong,    // 11.5 demibold: a small button on a card
    hintMedium,    // 11.5 medium: choice chips, a slider's name
    hint,          // 11.5: help lines of panels and dialogs
    noteBold,      // 11 bold: a section header in capitals, a model tag
    noteStrong,    // 11 demibold: tags, the copy button
    note,          // 11: hints, descriptions, ids, counters
    badge,         // 10.5 bold: credits and state badges, engine labels
    detailMedium,  // 10.5 medium: a short fact on a side-panel card
    detail,        // 10.5: detail lines of small cards (status, time, size)
    smallBadge,    // 10 bold: badges such as "POPULAR" or a kind
    smallStrong,   // 10 demibold: tags on cards and in lists
    small,         // 10: tags and captions inside pictures
    microBadge,    // 9.5 bold: a tiny badge on a side-panel card
    microStrong,   // 9.5 demibold: a pill over a template's picture
    tinyBadge,     // 9 bold: the smallest badges ("not downloaded", "CREATOR")
    count          // not a role: the number of roles
};

namespace Typography {

// The size and weight of a text role.
struct TextStyle
{
    qreal pixelSize;
    QFont::Weight weight;
};

TextStyle style(TextRole role);

// The font of a text role, in the application's family.
QFont font(TextRole role);

// A font of any pixel size, for the rare text whose size follows a drawn shape (the
// initials on an avatar scale with its diameter); every other text takes a role.
QFont fontOfSize(qreal pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace Typography
