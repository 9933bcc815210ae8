#pragma once

#include <QColor>
#include <QString>

// The one fixed dark palette of the signed-out screens, whatever the app's theme.
namespace TaverinAuthPalette {
inline const QColor background = QColor::fromRgb(0x0F, 0x11, 0x15);
inline const QColor card = QColor::fromRgb(0x18, 0x1B, 0x22);
inline const QColor cardBorder = QColor::fromRgb(0x2A, 0x2F, 0x3A);
inline const QColor input = QColor::fromRgb(0x11, 0x14, 0x1A);
inline const QColor text = QColor::fromRgb(0xEE, 0xF2, 0xF4);
inline const QColor muted = QColor::fromRgb(0x9A, 0xA3, 0xAE);
inline const QColor accent = QColor::fromRgb(0xFF, 0x52, 0x52);
inline const QColor accentDeep = QColor::fromRgb(0xD3, 0x2F, 0x2F);
inline const QColor error = QColor::fromRgb(0xFF, 0x6B, 0x6B);
inline const QColor success = QColor::fromRgb(0x66, 0xBB, 0x6A);

// A colour as a style-sheet value.
inline QString css(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}
} // namespace TaverinAuthPalette
