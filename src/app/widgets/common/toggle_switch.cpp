// An on/off switch drawn in the theme's colours.
#include "widgets/common/toggle_switch.h"

#include <QPainter>

#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/focus_ring.h"

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent), m_knob(new AnimatedValue(this, moveMs))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_knob->animateTo(on ? 1.0 : 0.0); });
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const qreal t = m_knob->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    painter.setPen(hasFocus() ? QPen(themeColor(ColorRole::primary), 1.5) : Qt::NoPen);
    const QColor trackColor = lerpColor(themeColor(ColorRole::chip), themeColor(ColorRole::accentDeep), t);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = rect().height() - 4;
    const qreal x = 2 + (rect().width() - knob - 4) * t;
    // The knob is taller than the track: a rim in the track's colour keeps its edge where
    // it stands out of the track, on a ground as light as the knob itself.
    painter.setPen(QPen(trackColor, 1));
    painter.setBrush(lerpColor(themeColor(ColorRole::muted), themeColor(ColorRole::onAccent), t));
    painter.drawEllipse(QRectF(x, 2, knob, knob).adjusted(0.5, 0.5, -0.5, -0.5));
}
