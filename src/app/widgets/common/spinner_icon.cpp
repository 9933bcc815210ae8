// A button's icon turned into a small spinner while the button is busy.
#include "widgets/common/spinner_icon.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "widgets/common/looping_value.h"

// Shows a turning arc as a button's icon by painting a new pixmap each time a looping value
// reaches another angle step. The spinner is a child of the button and is found again by its
// object name, so start() reuses a running one. Stopping clears that name at once, because
// deletion comes later and a start in between must not find the old spinner.
SpinnerIcon::SpinnerIcon(QAbstractButton *button, ColorRole role) : QObject(button), m_button(button), m_role(role)
{
    setObjectName(QStringLiteral("spinnerIcon"));
    // A turn in steps of `stepDegrees`, one a frame; hidden, it does not turn (nor cost a frame).
    constexpr int steps = 360 / stepDegrees;
    // 360 / 24 gives 15 steps, and at 40 ms each a turn takes 600 ms.
    m_turn = new LoopingValue(button, steps * frameMs);
    m_turn->setParent(this);
    m_turn->onValue = [this](qreal value) {
        // A value of 0.5 gives step 7, or 168 degrees; a value of 1 is held at step 14, or 336
        // degrees, not 360.
        const int angle = stepDegrees * std::min(steps - 1, int(std::floor(value * steps)));
        if (angle != m_angle) {
            m_angle = angle;
            paintFrame();
        }
    };
    m_turn->setRunning(true);
    paintFrame();
}

SpinnerIcon *SpinnerIcon::of(const QAbstractButton *button)
{
    return button ? button->findChild<SpinnerIcon *>(QStringLiteral("spinnerIcon"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

SpinnerIcon *SpinnerIcon::start(QAbstractButton *button, ColorRole role)
{
    if (!button)
        return nullptr;
    if (SpinnerIcon *running = of(button)) {
        running->m_role = role;
        return running;
    }
    return new SpinnerIcon(button, role);
}

void SpinnerIcon::stop(QAbstractButton *button)
{
    if (SpinnerIcon *running = of(button)) {
        running->m_turn->setRunning(false);
        running->setObjectName(QString());
        running->deleteLater();
        button->setIcon(QIcon());
    }
}

void SpinnerIcon::paintFrame()
{
    if (!m_button)
        return;
    const QSize size = m_button->iconSize();
    const qreal ratio = m_button->devicePixelRatioF();
    // An icon size of 16 at a ratio of 2 makes 32 pixels a side, while the drawing below stays in
    // units of 16.
    QPixmap frame(size * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is inset by a whole stroke, so the half of the pen that falls outside its line is
    // not cut off.
    const qreal stroke = std::max(1.5, size.width() / 8.0);
    const QRectF ring = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(stroke, stroke, -stroke, -stroke);
    QColor color = themeColor(m_role);
    QColor track = color;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);
    QPen arc(color, stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    m_button->setIcon(QIcon(frame));
}
