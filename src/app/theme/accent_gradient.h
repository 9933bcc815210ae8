#pragma once

#include <QPainterPath>
#include <QRectF>

#include "theme/color_roles.h"

class QPainter;

// The studio's red badge and button fill: a rounded rectangle with a gradient from
// `from` to `to`, left to right or along the diagonal, in the colours of the theme in
// effect when it is drawn. Returns the filled shape (for a pressed overlay, say).
QPainterPath fillAccentGradient(QPainter &painter, const QRectF &rect, qreal radius,
                                ColorRole from = ColorRole::accentDeep, ColorRole to = ColorRole::accent,
                                bool diagonal = false);
