// The focus ring that follows a rounded control's shape.
#include "widgets/common/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "theme/app_style_sheet.h"
#include "theme/sheet_rules.h"

namespace FocusRing {
namespace {

constexpr qreal kWidth = 2;

// Paints the ring over the control after the control painted itself.
class RingPainter : public QObject
{
public:
    // The ring in the colour of `role`, or (none) in the control's own label ink.
    RingPainter(QWidget *control, qreal radius, std::optional<ColorRole> role, qreal inset)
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
        // The control as it paints itself, without the style's own focus rectangle: the
        // style draws it only after a focus change by keyboard.
        QWidget *window = control->window();
        const bool byKeyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        static_cast<QObject *>(control)->event(event);
        window->setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
        m_painting = false;
        QPainter painter(control);
        const QColor ink = m_role ? themeColor(*m_role) : control->palette().color(control->foregroundRole());
        // The sheet draws square corners on a box too small for its radius; so does the
        // ring that follows the sheet's corners.
        qreal radius = m_radius;
        if (!m_role && (2 * radius > control->height() || 2 * radius > control->width()))
            radius = 0;
        paint(painter, QRectF(control->rect()), radius, ink, m_inset);
        return true;
    }

private:
    qreal m_radius;
    std::optional<ColorRole> m_role;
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

namespace {

void markRinged(QWidget *control)
{
    // The sheet reads properties when it polishes: a control it polished already is restyled.
    if (control->testAttribute(Qt::WA_WState_Polished))
        AppStyleSheet::setStyleProperty(control, "focusRing", true);
    else
        control->setProperty("focusRing", true);
}

void followWith(QWidget *control, qreal radius, std::optional<ColorRole> role, qreal inset)
{
    if (!control || control->property("focusRing").toBool())
        return;
    control->installEventFilter(new RingPainter(control, radius, role, inset));
    markRinged(control);
}

// Gives a control reached by Tab its ring when it first takes the focus.
class RingForEveryControl : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            consider(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void consider(QWidget *control)
    {
        if (!(control->focusPolicy() & Qt::TabFocus) || control->property("focusRing").toBool()
            || control->testAttribute(Qt::WA_InputMethodEnabled) || control->isWindow()
            || SheetRules::stylesFocus(control))
            return;
        const qreal radius = SheetRules::radius(control).value_or(0);
        // Inside a filled or bordered control's edge; along the edge of a bare text link.
        const qreal inset = SheetRules::frames(control) ? insideInset : edgeInset;
        followWith(control, radius, std::nullopt, inset);
        control->update();
    }
};

} // namespace

void follow(QWidget *control, qreal radius, ColorRole role, qreal inset)
{
    followWith(control, radius, role, inset);
}

void everywhere()
{
    static QPointer<RingForEveryControl> installed;
    if (installed || !qApp)
        return;
    installed = new RingForEveryControl(qApp);
    qApp->installEventFilter(installed);
}

void drawnByHand(QWidget *control)
{
    if (control && !control->property("focusRing").toBool())
        markRinged(control);
}

} // namespace FocusRing
