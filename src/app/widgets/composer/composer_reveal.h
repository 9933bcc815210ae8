#pragma once

class QWidget;

// Shows a composer row with a 200 ms fade-in, or hides it at once; nothing when it is
// already in that state.
namespace ComposerReveal {
void setShown(QWidget *row, bool shown);
inline constexpr int fadeMs = 200;
} // namespace ComposerReveal
