// A value that goes round while its widget is busy: the one way views loop an animation.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

class QWidget;

// A number from 0 to 1 that goes round a loop of `periodMs` (a spinner's turn, a pulse)
// while it is wanted and its widget is shown: it rests while the widget is hidden and
// goes on where it was when it shows again. It belongs to its widget, so nothing is left
// running when the widget goes. Each step calls onValue when one is set, else repaints
// the widget.
class LoopingValue : public QObject
{
    Q_OBJECT
public:
    // round: 0 to 1, then from 0 again. thereAndBack: 0 to 1 in the first half of the
    // period and back to 0 in the second, `easing` shaping each half.
    enum class Shape { round, thereAndBack };

    LoopingValue(QWidget *owner, int periodMs, Shape shape = Shape::round, QEasingCurve easing = QEasingCurve::Linear);

    // Where in the loop it is, 0 to 1, as shaped.
    qreal value() const;
    // Runs (while the widget is shown) or stops at the start of the loop.
    void setRunning(bool running);
    // Rests where it is while wanted, or goes on from there.
    void setPaused(bool paused);
    bool isWanted() const { return m_wanted; }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    int period() const { return m_animation.duration(); }
    void setPeriod(int periodMs) { m_animation.setDuration(periodMs); }
    // The animation, for tests that step its clock (setCurrentTime).
    QVariantAnimation *animation() { return &m_animation; }

    std::function<void(qreal)> onValue;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(bool shown);

    QWidget *m_owner = nullptr;
    QVariantAnimation m_animation;
    Shape m_shape;
    QEasingCurve m_easing;
    bool m_wanted = false;
    bool m_paused = false;
};
