#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

class QWidget;

// A number that moves to a target over a fixed time: the one way views animate a state
// change (a fill, a fade, a highlight). It belongs to its widget, so a widget destroyed
// mid-way leaves nothing running; a new target while moving starts from the value shown
// now. Each step repaints the widget and calls onValue when one is set.
class AnimatedValue : public QObject
{
    Q_OBJECT
public:
    AnimatedValue(QWidget *owner, int durationMs, qreal initial = 0.0, QEasingCurve easing = QEasingCurve::OutCubic);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    int duration() const { return m_durationMs; }

    // Moves from the current value to `target` over the value's duration (or
    // `durationMs` this once); nothing when it is already there or on its way there. A
    // widget that is not shown takes the target at once.
    void animateTo(qreal target, int durationMs = -1);
    // Takes `value` at once, stopping any movement.
    void setValue(qreal value);

    // The animation, for tests that step its clock (setCurrentTime).
    QVariantAnimation *animation() { return &m_animation; }

    std::function<void(qreal)> onValue;

signals:
    void finished();

private:
    void show(qreal value);

    QWidget *m_owner = nullptr;
    QVariantAnimation m_animation;
    int m_durationMs = 0;
    bool m_settingUp = false;
    qreal m_value = 0.0;
    qreal m_target = 0.0;
};
