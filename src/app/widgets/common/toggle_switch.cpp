// An on/off switch drawn in the theme's colours.
#include "widgets/common/toggle_switch.h"

#include <QPainter>

#include "theme/color_roles.h"

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor trackColor = isChecked() ? themeColor(ColorRole::accentDeep) : themeColor(ColorRole::chip);
    painter.setPen(hasFocus() ? QPen(themeColor(ColorRole::primary), 1.5) : Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = rect().height() - 4;
    const qreal x = isChecked() ? rect().width() - knob - 2 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? themeColor(ColorRole::onAccent) : themeColor(ColorRole::muted));
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}
