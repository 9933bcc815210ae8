#pragma once

#include <QColor>
#include <QRectF>

#include "theme/color_roles.h"

class QPainter;
class QWidget;

// The keyboard-focus ring of the studio's rounded controls: a 2 px line just inside the
// control's rounded edge, in the ink of its label, so it follows the control's shape
// (the style's own focus rectangle is square, and dotted).
namespace FocusRing {

// How far inside the shape's edge the ring's line runs: inside a filled or bordered
// control, and along the edge of a bare text link.
inline constexpr qreal insideInset = 2.5;
inline constexpr qreal edgeInset = 1;

// Strokes the ring `inset` inside `shape`, a rectangle whose corners are rounded by `radius`.
void paint(QPainter &painter, const QRectF &shape, qreal radius, const QColor &ink, qreal inset = insideInset);

// Has `control` draw the ring over itself while it has the keyboard focus, inside its
// rectangle rounded by `radius`, in the colour of `role` in the theme in effect; the style's
// focus rectangle is switched off for it (the sheet's rule for the `focusRing` property).
void follow(QWidget *control, qreal radius, ColorRole role, qreal inset = insideInset);

// Has every control of the application that Tab reaches draw the ring while it has the
// focus, in the ink of its label inside the corners the sheet gives it, unless the sheet
// styles its focus, it takes typed text (its caret shows where the focus is), it follows
// a ring already or it draws its focus itself (drawnByHand). Installed once for the
// process; a control gets its ring the first time it takes the focus.
void everywhere();

// Marks `control` as drawing its focus itself in its own painting: no ring is added.
void drawnByHand(QWidget *control);

} // namespace FocusRing
