#pragma once

#include <QColor>

// The state colours every download view shares.
namespace DownloadPalette {
inline const QColor kRed = QColor::fromRgba(0xFFFF5252);
inline const QColor kGreen = QColor::fromRgba(0xFF34D17B);
} // namespace DownloadPalette
