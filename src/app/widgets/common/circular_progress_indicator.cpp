/*
 * Draws a waiting arc whose angle and length both follow from one looping value at each paint, so
 * no animation state is kept between paints.
 */
#include "widgets/common/circular_progress_indicator.h"

#include <QPainter>

#include <cmath>
#include <numbers>

#include "widgets/common/looping_value.h"

CircularProgressIndicator::CircularProgressIndicator(QWidget *parent)
    : QWidget(parent), m_loop(new LoopingValue(this, 1333 * 2))
{
    m_loop->setRunning(true);
}

bool CircularProgressIndicator::isAnimating() const
{
    return m_loop->isRunning();
}

void CircularProgressIndicator::setColorRole(ColorRole role)
{
    m_role = role;
    update();
}

void CircularProgressIndicator::setStrokeWidth(qreal width)
{
    m_strokeWidth = width;
    update();
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_role ? themeColor(*m_role) : palette().color(QPalette::Highlight);
    QPen pen(color, m_strokeWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    // The pen straddles its path, so a stroke of 4 needs 2 pixels of room to avoid being cut at
    // the edges.
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows from a short stroke to three quarters and shrinks again while the
    // whole turns; Qt angles are in 1/16 degree, counter-clockwise.
    const qreal phase = m_loop->value();
    // One unit of phase holds two breaths and three turns, whole numbers, so 0 and 1 look alike.
    // At 0.25 the cosine is -1, giving a sweep of 270 and a start of -270.
    const qreal breathing = (1.0 - std::cos(phase * 2.0 * std::numbers::pi * 2.0)) / 2.0;
    const qreal sweep = 20.0 + 250.0 * breathing;
    const qreal start = -phase * 360.0 * 3.0;
    painter.drawArc(box, int(start * 16), int(-sweep * 16));
}
