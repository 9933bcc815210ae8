// An on/off switch drawn in the theme's colours.
#pragma once

#include <QAbstractButton>

class AnimatedValue;

// A checkable track with a round knob: the accent track with the knob at the right while
// on, the chip track with a muted knob at the left while off; a ring shows the focus.
// The knob and the colours move over moveMs on a change; colours are read from the
// theme when it paints.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 22); }

    static constexpr int moveMs = 180;
    // 0 (off, knob at the left) to 1 (on, at the right).
    AnimatedValue *knob() const { return m_knob; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimatedValue *m_knob;
};
