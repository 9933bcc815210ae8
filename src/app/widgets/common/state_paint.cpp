// Painting helpers for looks that move between two states.
#include "widgets/common/state_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace StatePaint {

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * qBound<qreal>(0.0, opacity, 1.0)));
    // Kept to the 8 bits the style sheet writes a colour with, so a faded role paints as
    // the sheet's @role/NN does.
    color.setAlpha(color.alpha());
    return color;
}

QColor crossFade(const QColor &from, const QColor &to, qreal t)
{
    if (t <= 0.0)
        return from;
    if (t >= 1.0)
        return to;
    const qreal a = from.alphaF() * (1.0 - t);
    const qreal b = to.alphaF() * t;
    const qreal alpha = a + b;
    if (alpha <= 0.0)
        return QColor(0, 0, 0, 0);
    auto mix = [&](qreal x, qreal y) { return float((x * a + y * b) / alpha); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            float(alpha));
}

void box(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border, qreal width)
{
    // Drawn the way the style sheet draws a rounded box, so that a box at rest looks
    // exactly as the sheet drew it: the fill along the middle of the border, then each
    // edge as a bar and each corner as two eighth-arcs of a pen as wide as the border.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width;
    const qreal r = (2 * radius > rect.width() || 2 * radius > rect.height()) ? 0.0 : radius;
    const qreal half = w / 2;
    if (fill.alpha() > 0) {
        if (r <= 0) {
            painter.fillRect(rect, fill);
        } else {
            QPainterPath path;
            qreal y = rect.top() + half;
            path.moveTo(rect.left() + r, y);
            path.lineTo(rect.right() - r, y);
            qreal x = rect.right() - half;
            path.arcTo(x - 2 * r + w, y, 2 * r - w, 2 * r - w, 90, -90);
            path.lineTo(x, rect.bottom() - r);
            y = rect.bottom() - half;
            path.arcTo(x - 2 * r + w, y - 2 * r + w, 2 * r - w, 2 * r - w, 0, -90);
            path.lineTo(rect.left() + r, y);
            x = rect.left() + half;
            path.arcTo(x, rect.bottom() - 2 * r + half, 2 * r - w, 2 * r - w, 270, -90);
            path.lineTo(x, rect.top() + r);
            path.arcTo(x, rect.top() + half, 2 * r - w, 2 * r - w, 180, -90);
            path.closeSubpath();
            painter.fillPath(path, fill);
        }
    }
    if (border.alpha() > 0 && w > 0) {
        const qreal left = rect.left();
        const qreal top = rect.top();
        const qreal right = rect.right();
        const qreal bottom = rect.bottom();
        const QPen pen(border, w, Qt::SolidLine, Qt::SquareCap);
        auto bar = [&](qreal x1, qreal y1, qreal x2, qreal y2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(border);
            painter.drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
        };
        auto arc = [&](qreal x, qreal y, int start, int span) {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRectF(x, y, 2 * r - w, 2 * r - w), start * 16, span * 16);
        };
        // Bottom, right, left, top, in the sheet's order.
        bar(left + r, bottom - w, right - r, bottom);
        if (r > 0) {
            arc(left + r - r + half, bottom - 2 * r + half, -90, -45);
            arc(right - r - r + half, bottom - 2 * r + half, -90, 45);
        }
        bar(right - w, top + r, right, bottom - r);
        if (r > 0) {
            arc(right - 2 * r + half, top + r - r + half, 45, -45);
            arc(right - 2 * r + half, bottom - r - r + half, 315, 45);
        }
        bar(left, top + r, left + w, bottom - r);
        if (r > 0) {
            arc(left + half, top + r - r + half, 135, 45);
            arc(left + half, bottom - r - r + half, 180, 45);
        }
        bar(left + r, top, right - r, top + w);
        if (r > 0) {
            arc(left + r - r + half, top + half, 135, -45);
            arc(right - r - r + half, top + half, 45, 45);
        }
    }
    painter.restore();
}

} // namespace StatePaint
