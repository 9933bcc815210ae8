#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include "theme/taverin_theme.h"

class QWidget;

// Moves the application's theme to a new one over a short time, so a switch between
// light and dark does not flash. Restyling every widget is costly, so it happens once,
// at the start: each window's old picture then fades out over the restyled window while
// the views that paint by hand blend from the old theme's colours to the new ones.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    explicit ThemeTransition(QObject *parent = nullptr);
    ~ThemeTransition() override;

    int duration() const { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }

    // Starts from the theme in effect now (also half-way through a transition).
    void animateTo(const ThemeData &target);
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

private:
    void coverWindows();
    void removeCovers();

    QVariantAnimation m_animation;
    ThemeData m_from;
    ThemeData m_to;
    QList<QPointer<QWidget>> m_covers;
    int m_duration = 200;
};
