// An on/off switch drawn in the theme's colours.
#pragma once

#include <QAbstractButton>

// A checkable track with a round knob: the accent track with the knob at the right while
// on, the chip track with a muted knob at the left while off; a ring shows the focus.
// Colours are read from the theme when it paints.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
