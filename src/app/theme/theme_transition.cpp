#include "theme/theme_transition.h"

ThemeTransition::ThemeTransition(QObject *parent) : QObject(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animation.state() == QAbstractAnimation::Running)
            TaverinTheme::apply(ThemeData::lerp(m_from, m_to, value.toDouble()));
    });
    connect(&m_animation, &QVariantAnimation::finished, this,
            [this] { TaverinTheme::apply(m_to); });
}

void ThemeTransition::animateTo(const ThemeData &target)
{
    m_animation.stop();
    m_from = TaverinTheme::current();
    m_to = target;
    if (m_duration <= 0) {
        TaverinTheme::apply(m_to);
        return;
    }
    m_animation.setDuration(m_duration);
    m_animation.start();
}
