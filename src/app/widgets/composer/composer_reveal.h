#pragma once

class AnimatedValue;
class QWidget;

// Shows a composer row with a 200 ms fade-in, or hides it at once; nothing when it is
// already in that state.
namespace ComposerReveal {
void setShown(QWidget *row, bool shown);
// The row's fade, once it has been shown through setShown (for tests).
AnimatedValue *fadeOf(QWidget *row);
inline constexpr int fadeMs = 200;
} // namespace ComposerReveal
