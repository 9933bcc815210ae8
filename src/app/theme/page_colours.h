// The page background of the two themes, in one place for the theme and the start-up.
#pragma once

#include <QRgb>

// Halvex's program paints its first, empty frame in the dark page colour (the theme the
// studio starts in) before the studio's library, and with it the theme, is loaded.
namespace PageColours {

inline constexpr QRgb dark = 0xFF14181F;
inline constexpr QRgb light = 0xFFE9E7E1;

} // namespace PageColours
