/*
 * Turns a text role into a font in two steps: a table gives the role's size in pixels and its
 * weight, and a builder makes a QFont from the pair. The builder can also be called with a size
 * and weight of the caller's own, so both ways convert pixels to points alike. Nothing is cached
 * or shared between calls: each one works from its arguments and the application's default font.
 */
#include "theme/typography.h"

namespace Typography {

// The cases run from the largest size down to the smallest. Roles with equal values, such as
// toolTitle, brandMark and figure (all 16, bold), keep their own cases, so one can change without
// the others.
TextStyle style(TextRole role)
{
    // Without a default label, a compiler that checks switches over enums can point out a role
    // added without a case.
    switch (role) {
    case TextRole::brand:
        return {24, QFont::ExtraBold};
    case TextRole::screenTitle:
        return {22, QFont::Bold};
    case TextRole::splashBrand:
        return {20, QFont::ExtraBold};
    case TextRole::pageTitle:
        return {20, QFont::Bold};
    case TextRole::headline:
        return {18, QFont::Bold};
    case TextRole::dialogTitle:
        return {17, QFont::Bold};
    case TextRole::toolTitle:
        return {16, QFont::Bold};
    case TextRole::brandMark:
        return {16, QFont::Bold};
    case TextRole::figure:
        return {16, QFont::Bold};
    case TextRole::galleryMessage:
        return {16, QFont::DemiBold};
    case TextRole::sectionTitle:
        return {15, QFont::Bold};
    case TextRole::emptyMessage:
        return {15, QFont::Medium};
    case TextRole::primaryButton:
        return {15, QFont::DemiBold};
    case TextRole::barTitle:
        return {14, QFont::ExtraBold};
    case TextRole::cardTitle:
        return {14, QFont::Bold};
    case TextRole::optionTitle:
        return {14, QFont::DemiBold};
    case TextRole::input:
        return {14, QFont::Normal};
    case TextRole::toastTitle:
        return {13.5, QFont::Bold};
    case TextRole::bodyBold:
        return {13, QFont::Bold};
    case TextRole::label:
        return {13, QFont::DemiBold};
    case TextRole::bodyMedium:
        return {13, QFont::Medium};
    case TextRole::body:
        return {13, QFont::Normal};
    case TextRole::cardName:
        return {12.5, QFont::Bold};
    case TextRole::fieldLabel:
        return {12.5, QFont::DemiBold};
    case TextRole::secondary:
        return {12.5, QFont::Normal};
    case TextRole::captionBold:
        return {12, QFont::Bold};
    case TextRole::captionStrong:
        return {12, QFont::DemiBold};
    case TextRole::captionMedium:
        return {12, QFont::Medium};
    case TextRole::caption:
        return {12, QFont::Normal};
    case TextRole::hintBold:
        return {11.5, QFont::Bold};
    case TextRole::hintStrong:
        return {11.5, QFont::DemiBold};
    case TextRole::hintMedium:
        return {11.5, QFont::Medium};
    case TextRole::hint:
        return {11.5, QFont::Normal};
    case TextRole::noteBold:
        return {11, QFont::Bold};
    case TextRole::noteStrong:
        return {11, QFont::DemiBold};
    case TextRole::note:
        return {11, QFont::Normal};
    case TextRole::badge:
        return {10.5, QFont::Bold};
    case TextRole::detailMedium:
        return {10.5, QFont::Medium};
    case TextRole::detail:
        return {10.5, QFont::Normal};
    case TextRole::smallBadge:
        return {10, QFont::Bold};
    case TextRole::smallStrong:
        return {10, QFont::DemiBold};
    case TextRole::small:
        return {10, QFont::Normal};
    case TextRole::microBadge:
        return {9.5, QFont::Bold};
    case TextRole::microStrong:
        return {9.5, QFont::DemiBold};
    case TextRole::tinyBadge:
        return {9, QFont::Bold};
    case TextRole::count:
        break;
    }
    // Reached by count, which is no role, or by a value outside the enum. Where Qt's asserts are
    // compiled out, the text gets the same style as body.
    Q_ASSERT_X(false, "Typography", "not a text role");
    return {13, QFont::Normal};
}

QFont font(TextRole role)
{
    const TextStyle s = style(role);
    return fontOfSize(s.pixelSize, s.weight);
}

// A size of 12.5 px becomes 12.5 * 72 / 96 = 9.375 pt. The size must be above zero, as QFont
// refuses other point sizes.
QFont fontOfSize(qreal pixelSize, QFont::Weight weight)
{
    // Starts as the application's default font, which supplies the family and whatever else is not
    // set below.
    QFont result;
    // Qt's logical DPI is 96: 1 pt = 96/72 px; points keep the fraction that pixel sizes drop.
    result.setPointSizeF(pixelSize * 72.0 / 96.0);
    result.setWeight(weight);
    return result;
}

} // namespace Typography
