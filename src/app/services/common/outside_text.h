// Text from outside the studio (the service, the engine, files) cut to a length its place can show, before it reaches a label or a layout.
#pragma once

#include <QString>

namespace OutsideText {

// Enough for any place that shows a text on a few lines: a layout of more only costs time.
inline constexpr qsizetype shownChars = 2000;

// The text itself when it has at most `maxChars` characters, else its first ones followed
// by "…" (a character made of two code units is never split).
QString forDisplay(const QString &text, qsizetype maxChars = shownChars);

} // namespace OutsideText
