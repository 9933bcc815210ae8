// The focus ring that follows a rounded control's shape.
#include "widgets/common/focus_ring.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "theme/app_style_sheet.h"

namespace FocusRing {
namespace {

constexpr qreal kWidth = 2;

// Paints the ring over the control after the control painted itself.
class RingPainter : public QObject
{
public:
    RingPainter(QWidget *control, qreal radius, ColorRole role, qreal inset)
        : QObject(control), m_radius(radius), m_role(role), m_inset(inset)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painting)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (!control->hasFocus())
            return false;
        m_painting = true;
        static_cast<QObject *>(control)->event(event); // the control as it paints itself
        m_painting = false;
        QPainter painter(control);
        paint(painter, QRectF(control->rect()), m_radius, themeColor(m_role), m_inset);
        return true;
    }

private:
    qreal m_radius;
    ColorRole m_role;
    qreal m_inset;
    bool m_painting = false;
};

} // namespace

void paint(QPainter &painter, const QRectF &shape, qreal radius, const QColor &ink, qreal inset)
{
    QPainterPath ring;
    const qreal r = qMax<qreal>(1, radius - inset + 0.5);
    ring.addRoundedRect(shape.adjusted(inset, inset, -inset, -inset), r, r);
    QColor pen = ink;
    pen.setAlphaF(pen.alphaF() * 0.85f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(ring, QPen(pen, kWidth));
    painter.restore();
}

void follow(QWidget *control, qreal radius, ColorRole role, qreal inset)
{
    if (!control || control->property("focusRing").toBool())
        return;
    control->installEventFilter(new RingPainter(control, radius, role, inset));
    // The sheet reads properties when it polishes: a control it polished already is restyled.
    if (control->testAttribute(Qt::WA_WState_Polished))
        AppStyleSheet::setStyleProperty(control, "focusRing", true);
    else
        control->setProperty("focusRing", true);
}

} // namespace FocusRing
