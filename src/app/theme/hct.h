#pragma once

#include <QtGlobal>

// The HCT colour space of Material Design 3: hue and chroma from the CAM16 colour
// appearance model (default viewing conditions), tone = CIE L*. Used to derive the
// tonal palettes of the themes from one seed colour.
struct Hct
{
    double hue = 0;    // degrees, [0, 360)
    double chroma = 0; // CAM16 chroma
    double tone = 0;   // L*, [0, 100]

    static Hct fromArgb(quint32 argb);

    // The sRGB colour (opaque ARGB) of the given hue and tone whose chroma is the
    // requested one, or the largest that sRGB can show at that hue and tone.
    static quint32 toArgb(double hue, double chroma, double tone);
};
