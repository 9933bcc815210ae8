/*
 * Derives a whole colour scheme from the hue of one seed colour and blends two schemes. The table
 * in roleTones drives it: each row ties a colour field to a palette and to its tones, and Making
 * fills one field per step from the next row. fromSeed takes all steps at once, while a caller
 * that holds a Making can spread them out and has the full scheme only when done() is true. lerp
 * walks the same fields through roles(), so a new row is both made and blended.
 */
#include "theme/material_color_scheme.h"

#include <algorithm>
#include <cmath>

#include "theme/hct.h"

namespace {

// A tonal palette: one hue and chroma, any tone.
struct TonalPalette
{
    double hue;
    double chroma;
    // Each call solves the colour anew. The chroma is an upper wish: toArgb lowers it where sRGB
    // cannot show it, and tones 0 and 100 come out black and white whatever the hue.
    QColor tone(double t) const { return QColor::fromRgba(Hct::toArgb(hue, chroma, t)); }
};

// The order is that of the palettes array in makeNext, which is indexed by these values;
// reordering one alone would give roles the wrong hue and chroma.
enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

struct RoleTone
{
    // A pointer to a member names the field without a scheme at hand, so one table serves every
    // scheme through the .* operator.
    QColor MaterialColorScheme::*role;
    Palette palette;
    double light;
    double dark;
};

using S = MaterialColorScheme;

// Tone of each role in the light and the dark scheme.
const QList<RoleTone> &roleTones()
{
    // Columns are field, palette, light tone, dark tone. A colour and the one drawn on it are kept
    // far apart: primary and onPrimary are 40 and 100 in light, 80 and 20 in dark. The fixed
    // roles, shadow and scrim have the same tone in both. The row order is the order in which
    // Making fills the fields.
    static const QList<RoleTone> table{
        {&S::primary, Palette::primary, 40, 80},
        {&S::onPrimary, Palette::primary, 100, 20},
        {&S::primaryContainer, Palette::primary, 90, 30},
        {&S::onPrimaryContainer, Palette::primary, 30, 90},
        {&S::inversePrimary, Palette::primary, 80, 40},
        {&S::secondary, Palette::secondary, 40, 80},
        {&S::onSecondary, Palette::secondary, 100, 20},
        {&S::secondaryContainer, Palette::secondary, 90, 30},
        {&S::onSecondaryContainer, Palette::secondary, 30, 90},
        {&S::tertiary, Palette::tertiary, 40, 80},
        {&S::onTertiary, Palette::tertiary, 100, 20},
        {&S::tertiaryContainer, Palette::tertiary, 90, 30},
        {&S::onTertiaryContainer, Palette::tertiary, 30, 90},
        {&S::error, Palette::error, 40, 80},
        {&S::onError, Palette::error, 100, 20},
        {&S::errorContainer, Palette::error, 90, 30},
        {&S::onErrorContainer, Palette::error, 30, 90},
        {&S::surface, Palette::neutral, 98, 6},
        {&S::onSurface, Palette::neutral, 10, 90},
        {&S::surfaceVariant, Palette::neutralVariant, 90, 30},
        {&S::onSurfaceVariant, Palette::neutralVariant, 30, 80},
        {&S::surfaceDim, Palette::neutral, 87, 6},
        {&S::surfaceBright, Palette::neutral, 98, 24},
        {&S::surfaceContainerLowest, Palette::neutral, 100, 4},
        {&S::surfaceContainerLow, Palette::neutral, 96, 10},
        {&S::surfaceContainer, Palette::neutral, 94, 12},
        {&S::surfaceContainerHigh, Palette::neutral, 92, 17},
        {&S::surfaceContainerHighest, Palette::neutral, 90, 22},
        {&S::inverseSurface, Palette::neutral, 20, 90},
        {&S::onInverseSurface, Palette::neutral, 95, 20},
        {&S::outline, Palette::neutralVariant, 50, 60},
        {&S::outlineVariant, Palette::neutralVariant, 80, 30},
        {&S::shadow, Palette::neutral, 0, 0},
        {&S::scrim, Palette::neutral, 0, 0},
        {&S::surfaceTint, Palette::primary, 40, 80},
        {&S::primaryFixed, Palette::primary, 90, 90},
        {&S::primaryFixedDim, Palette::primary, 80, 80},
        {&S::onPrimaryFixed, Palette::primary, 10, 10},
        {&S::onPrimaryFixedVariant, Palette::primary, 30, 30},
        {&S::secondaryFixed, Palette::secondary, 90, 90},
        {&S::secondaryFixedDim, Palette::secondary, 80, 80},
        {&S::onSecondaryFixed, Palette::secondary, 10, 10},
        {&S::onSecondaryFixedVariant, Palette::secondary, 30, 30},
        {&S::tertiaryFixed, Palette::tertiary, 90, 90},
        {&S::tertiaryFixedDim, Palette::tertiary, 80, 80},
        {&S::onTertiaryFixed, Palette::tertiary, 10, 10},
        {&S::onTertiaryFixedVariant, Palette::tertiary, 30, 30},
    };
    return table;
}

} // namespace

MaterialColorScheme MaterialColorScheme::fromSeed(quint32 seed, bool dark)
{
    // Goes through the same steps as a caller that spreads them out, so both ways give the same
    // colours.
    Making making(seed, dark);
    while (!making.done())
        making.makeNext();
    return making.scheme();
}

// Only the seed's hue is kept, so two seeds that differ just in chroma or tone lead to the same
// scheme. dark is set before the first step because makeNext picks the tone column by it.
MaterialColorScheme::Making::Making(quint32 seed, bool dark) : m_hue(Hct::fromArgb(seed).hue)
{
    m_scheme.dark = dark;
}

bool MaterialColorScheme::Making::done() const
{
    return m_next >= roleTones().size();
}

void MaterialColorScheme::Making::makeNext()
{
    // A call after the last role does nothing, which keeps the index below inside the table.
    if (done())
        return;
    // The tonal spot scheme: a calm primary of the seed's hue, muted secondary and
    // neutrals of the same hue, a tertiary turned 60 degrees, the fixed red error.
    const TonalPalette palettes[] = {
        {m_hue, 36.0}, {m_hue, 16.0}, {std::fmod(m_hue + 60.0, 360.0), 24.0}, {m_hue, 6.0}, {m_hue, 8.0}, {25.0, 84.0},
    };
    // Takes the row and moves on to the next. The first step of a dark scheme reads the primary
    // row, picks palettes[0] and writes its tone 80 into the scheme's primary. For a seed hue of
    // 320 the tertiary palette wraps round to hue 20.
    const RoleTone &entry = roleTones()[m_next++];
    m_scheme.*entry.role = palettes[int(entry.palette)].tone(m_scheme.dark ? entry.dark : entry.light);
}

const QList<QColor MaterialColorScheme::*> &MaterialColorScheme::roles()
{
    // Collected once from the table, in its order. A colour field without a row there is neither
    // made by Making nor blended by lerp.
    static const QList<QColor MaterialColorScheme::*> list = [] {
        QList<QColor MaterialColorScheme::*> members;
        for (const RoleTone &entry : roleTones())
            members.append(entry.role);
        return members;
    }();
    return list;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's alpha and does not multiply it: a half-transparent colour given 0.8
    // ends at 0.8. The argument is a copy, so the caller's colour stays as it was.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Mixes red, green, blue and alpha each on its own, without weighting by alpha, so the colour
    // channels of a fully transparent end still tint the blend. t is not clamped here and is meant
    // to lie between 0 and 1.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

MaterialColorScheme MaterialColorScheme::lerp(const MaterialColorScheme &a, const MaterialColorScheme &b, double t)
{
    MaterialColorScheme result;
    // A flag cannot be blended, so it switches halfway: at t = 0.49 it is still a's, at 0.5 it is
    // b's.
    result.dark = t < 0.5 ? a.dark : b.dark;
    for (const auto role : roles())
        result.*role = lerpColor(a.*role, b.*role, t);
    return result;
}
