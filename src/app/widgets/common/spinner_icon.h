// A button's icon turned into a small spinner while the button is busy.
#pragma once

#include <QObject>
#include <QPointer>

#include "theme/color_roles.h"

class LoopingValue;
class QAbstractButton;

// Draws a turning arc over a faint ring in the button's icon place (its icon size), in
// a theme colour read on every frame, so the label keeps its position. It belongs to
// the button: it turns only while the button is shown and goes with it.
class SpinnerIcon : public QObject
{
    Q_OBJECT
public:
    // Starts (or keeps) the spinner in `button`'s icon place.
    static SpinnerIcon *start(QAbstractButton *button, ColorRole role);
    // Stops it and clears the icon; the owner sets the idle icon again.
    static void stop(QAbstractButton *button);
    // The running spinner of `button`, if any.
    static SpinnerIcon *of(const QAbstractButton *button);

    static constexpr int frameMs = 40;
    // Degrees turned per frame.
    static constexpr int stepDegrees = 24;
    int angle() const { return m_angle; }

private:
    SpinnerIcon(QAbstractButton *button, ColorRole role);
    void paintFrame();

    QPointer<QAbstractButton> m_button;
    ColorRole m_role;
    LoopingValue *m_turn = nullptr;
    int m_angle = 0;
};
