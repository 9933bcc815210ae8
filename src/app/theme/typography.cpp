#include "theme/typography.h"

namespace Typography {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont result;
    // Qt's logical DPI is 96: 1 pt = 96/72 px; points keep the fraction that pixel sizes drop.
    result.setPointSizeF(pixelSize * 72.0 / 96.0);
    result.setWeight(weight);
    return result;
}

} // namespace Typography
