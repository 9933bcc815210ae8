#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Small helpers for views that paint a look moving between two states.
namespace StatePaint {

// `color` with its opacity multiplied by `opacity`.
QColor faded(QColor color, qreal opacity);
// What shows while `from` fades out and `to` fades in (premultiplied, so a transparent end
// takes the other end's hue instead of greying it).
QColor crossFade(const QColor &from, const QColor &to, qreal t);
// A box as the style sheet draws one: `fill` over the whole rounded shape, then a border
// `width` wide inside its edge.
void box(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border, qreal width);

} // namespace StatePaint
