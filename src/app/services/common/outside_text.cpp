// Cutting outside text to the length its place can show.
#include "services/common/outside_text.h"

#include <algorithm>

namespace OutsideText {

QString forDisplay(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype keep = std::max<qsizetype>(0, maxChars - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace OutsideText
