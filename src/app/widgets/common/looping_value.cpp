// A value that goes round a loop while its widget is shown and busy.
#include "widgets/common/looping_value.h"

#include <QEvent>
#include <QWidget>

#include <utility>

LoopingValue::LoopingValue(QWidget *owner, int periodMs, Shape shape, QEasingCurve easing)
    : QObject(owner), m_owner(owner), m_shape(shape), m_easing(std::move(easing))
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(periodMs);
    m_animation.setLoopCount(-1);
    // onValue is looked up at each step, so it may be set, replaced or emptied at any time after
    // construction.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] {
        if (onValue)
            onValue(value());
        else
            m_owner->update();
    });
    owner->installEventFilter(this);
}

qreal LoopingValue::value() const
{
    const qreal t = qBound(0.0, m_animation.currentValue().toReal(), 1.0);
    // The way back mirrors the way out: t = 0.25 and t = 0.75 both ask the easing for progress
    // 0.5.
    if (m_shape == Shape::thereAndBack)
        return m_easing.valueForProgress(t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
    return m_easing.valueForProgress(t);
}

void LoopingValue::setRunning(bool running)
{
    m_wanted = running;
    // Either call ends a pause, so a later setRunning(true) is not held back by an old one.
    m_paused = false;
    if (!running) {
        m_animation.stop();
        // stop() leaves the animation's time where it was; without this value() would rest in
        // mid-loop.
        m_animation.setCurrentTime(0);
    }
    follow(m_owner->isVisible());
}

void LoopingValue::setPaused(bool paused)
{
    m_paused = paused;
    follow(m_owner->isVisible());
}

void LoopingValue::follow(bool shown)
{
    const bool run = m_wanted && !m_paused && shown;
    // A hidden or paused loop is only paused, so resume() goes on from the same place, where
    // start() would begin the loop again.
    if (run && m_animation.state() == QAbstractAnimation::Paused)
        m_animation.resume();
    else if (run && m_animation.state() == QAbstractAnimation::Stopped)
        m_animation.start();
    else if (!run && m_animation.state() == QAbstractAnimation::Running)
        m_animation.pause();
}

bool LoopingValue::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type decides, not isVisible(), which stays true when the window system hides the
    // window, as on minimising.
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}
