#pragma once

#include <QFont>

// Fonts by pixel size (the sizes the designs give), including fractional ones.
namespace Typography {
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
}
