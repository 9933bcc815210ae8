#pragma once

#include <QPixmap>
#include <QRect>

#include <optional>

class QWidget;

// How overlays over the main window (dialog backdrops, the lightbox, popups, toasts) reach
// the screen. A translucent top-level window shows what lies beneath it only where a
// compositor blends windows; on X11 none may run, and then its transparent pixels come out
// black. Where translucency cannot be relied on, an overlay that covers the window paints
// a picture of the window beneath it, and a rounded popup is cut to its shape.
namespace WindowBackdrop {

// Whether translucent top-level windows show what lies beneath them: false on X11, true
// elsewhere (Wayland always composites).
bool translucentTopLevels();
// For tests: forces the answer (none: the platform's).
void setTranslucentTopLevelsForTests(std::optional<bool> translucent);

// Makes `overlay` translucent where that shows; elsewhere it stays opaque.
void prepare(QWidget *overlay);
// A picture of `window` as it is now, for an opaque overlay to paint beneath its dim layer;
// null where translucency shows (the overlay paints only its dim layer then).
QPixmap behind(QWidget *window);
// Cuts `popup` to the rounded rectangle `shape` (its own coordinates) where translucency
// does not show, so its corners and its shadow's room are not painted as black squares.
void shapeRounded(QWidget *popup, const QRect &shape, int radius);

} // namespace WindowBackdrop
