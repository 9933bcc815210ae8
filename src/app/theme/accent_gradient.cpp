/*
 * Paints a rounded rectangle with a two-colour theme gradient, looking both colours up on each
 * call.
 */
#include "theme/accent_gradient.h"

#include <QLinearGradient>
#include <QPainter>

QPainterPath fillAccentGradient(QPainter &painter, const QRectF &rect, qreal radius, ColorRole from, ColorRole to,
                                bool diagonal)
{
    QLinearGradient gradient(rect.topLeft(), diagonal ? rect.bottomRight() : rect.topRight());
    gradient.setColorAt(0, themeColor(from));
    gradient.setColorAt(1, themeColor(to));
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    // Stays switched on for the caller's later drawing, as no save() and restore() surround it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    return shape;
}
