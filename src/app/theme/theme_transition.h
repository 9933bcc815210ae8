#pragma once

#include <QObject>
#include <QVariantAnimation>

#include "theme/taverin_theme.h"

// Moves the application's theme to a new one by blending the two over a short time,
// so a switch between light and dark does not flash.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    explicit ThemeTransition(QObject *parent = nullptr);

    int duration() const { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }

    // Starts from the theme in effect now (also half-way through a transition).
    void animateTo(const ThemeData &target);
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

private:
    QVariantAnimation m_animation;
    ThemeData m_from;
    ThemeData m_to;
    int m_duration = 200;
};
