// Soft shadows around rounded boxes, and a widget's shadows painted by its parent.
#include "widgets/common/soft_shadow.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWidget>

#include <cmath>

// Paints shadows as stacked translucent rounded rectangles outside a box, and has a widget's
// parent paint them around the widget. ShadowBehind filters the events of both: changes to the
// widget repaint the parent's affected area or move the filter to a new parent, and the parent's
// paint event asks for the shadows and draws them. Events are passed on, not consumed.
void SoftShadow::paint(QPainter &painter) const
{
    if (color.alpha() == 0 || box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins around = reach();
    QPainterPath outside;
    outside.addRect(box.adjusted(-around.left(), -around.top(), around.right(), around.bottom()));
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // Intersecting keeps the caller's own clip in force, such as the one ShadowBehind sets.
    painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
    // The layers reach from `blur` inside the box's edge to `blur` outside it; where all of
    // them overlap they add up to the colour's alpha, at the edge to about half of it.
    const int layers = qMax(3, int(std::ceil(blur)));
    QColor layer = color;
    // Stacking n layers of alpha a gives 1 - (1 - a)^n, solved here for a: an alpha of 0.5 over 10
    // layers needs about 0.067 in each.
    layer.setAlphaF(float(1.0 - std::pow(1.0 - color.alphaF(), 1.0 / layers)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    const QRectF moved = box.translated(offset);
    for (int i = 0; i < layers; ++i) {
        // A blur of 10 gives 10 layers with spreads -9, -7 and so on up to 9. With no blur, the
        // spreads are 0 and the edge is sharp.
        const qreal spread = -blur + 2 * blur * (i + 0.5) / layers;
        const QRectF r = moved.adjusted(-spread, -spread, spread, spread);
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        const qreal corner = qMax<qreal>(0, radius + spread);
        painter.drawRoundedRect(r, corner, corner);
    }
    painter.restore();
}

QMargins SoftShadow::reach() const
{
    // The offset counts on both sides whatever its sign: blur 8 and offset -3 give 8 + 3 + 1 = 12.
    const int x = int(std::ceil(blur + qAbs(offset.x()))) + 1;
    const int y = int(std::ceil(blur + qAbs(offset.y()))) + 1;
    return QMargins(x, y, x, y);
}

ShadowBehind::ShadowBehind(QWidget *widget, QMargins reach, std::function<QList<SoftShadow>()> shadows)
    : QObject(widget), m_widget(widget), m_reach(reach), m_shadows(std::move(shadows))
{
    widget->installEventFilter(this);
    follow(widget->parentWidget());
}

ShadowBehind::~ShadowBehind()
{
    follow(nullptr);
}

void ShadowBehind::follow(QWidget *parent)
{
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = parent;
    if (m_parent)
        m_parent->installEventFilter(this);
}

QRect ShadowBehind::area(const QRect &geometry) const
{
    return geometry.marginsAdded(m_reach);
}

void ShadowBehind::update()
{
    if (m_parent && !m_widget->isHidden())
        m_parent->update(area(m_widget->geometry()));
}

bool ShadowBehind::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        // The filter leaves the old parent before the change; at ParentChange, parentWidget()
        // already names the new one.
        case QEvent::ParentAboutToChange:
            follow(nullptr);
            break;
        case QEvent::ParentChange:
            follow(m_widget->parentWidget());
            break;
        case QEvent::Move:
            // The widget has already moved, so the place it left is rebuilt from the old position;
            // update() then covers the new one.
            if (m_parent)
                m_parent->update(area(QRect(static_cast<QMoveEvent *>(event)->oldPos(), m_widget->size())));
            update();
            break;
        case QEvent::Resize:
            if (m_parent)
                m_parent->update(area(QRect(m_widget->pos(), static_cast<QResizeEvent *>(event)->oldSize())));
            update();
            break;
        case QEvent::Show:
            update();
            break;
        case QEvent::Hide:
            // update() does nothing for a hidden widget, so the parent is asked directly to clear
            // the shadows.
            if (m_parent)
                m_parent->update(area(m_widget->geometry()));
            break;
        default:
            break;
        }
        return false;
    }
    // A filter runs before the parent's own paintEvent, so what that paints goes over the shadows.
    if (watched == m_parent && event->type() == QEvent::Paint && !m_widget->isHidden()) {
        const QList<SoftShadow> shadows = m_shadows();
        bool any = false;
        for (const SoftShadow &shadow : shadows)
            any = any || shadow.color.alpha() > 0;
        if (any) {
            QPainter painter(m_parent);
            // The clip is in the parent's coordinates, so it is set before the painter moves to
            // the widget's.
            painter.setClipRect(area(m_widget->geometry()));
            painter.translate(m_widget->pos());
            for (const SoftShadow &shadow : shadows)
                shadow.paint(painter);
        }
    }
    return false;
}
