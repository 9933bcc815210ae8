// A value animated from where it is to a target, owned by its widget.
#include "widgets/common/animated_value.h"

#include <QWidget>

AnimatedValue::AnimatedValue(QWidget *owner, int durationMs, qreal initial, QEasingCurve easing)
    : QObject(owner), m_owner(owner), m_durationMs(durationMs), m_value(initial), m_target(initial)
{
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(easing);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Setting up the next move recomputes the stopped animation's value: not one to show.
        if (!m_settingUp)
            show(v.toReal());
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        show(m_target);
        emit finished();
    });
}

void AnimatedValue::animateTo(qreal target, int durationMs)
{
    // qFuzzyCompare is unreliable near zero, so both sides are shifted by one. This early return
    // emits no finished().
    if (qFuzzyCompare(1.0 + target, 1.0 + m_target) && (isRunning() || qFuzzyCompare(1.0 + m_value, 1.0 + target)))
        return;
    m_target = target;
    m_animation.stop();
    // Here finished() is emitted before the call returns, so a listener must be connected
    // beforehand.
    if (!m_owner->isVisible()) {
        show(target);
        emit finished();
        return;
    }
    m_settingUp = true;
    // A negative duration stands for the one given at construction.
    m_animation.setDuration(durationMs >= 0 ? durationMs : m_durationMs);
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_settingUp = false;
    m_animation.start();
}

void AnimatedValue::setValue(qreal value)
{
    // Stopping does not emit the animation's finished signal, so setValue stays silent about the
    // end of a move.
    m_animation.stop();
    m_target = value;
    show(value);
}

void AnimatedValue::show(qreal value)
{
    // Stored first, so onValue and the repaint both read the new value.
    m_value = value;
    m_owner->update();
    if (onValue)
        onValue(value);
}
