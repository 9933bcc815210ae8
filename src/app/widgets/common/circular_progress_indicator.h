#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "theme/color_roles.h"

// An indeterminate circular progress indicator: an arc that turns and breathes.
// It animates only while shown.
class CircularProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr);

    // The arc's colour: a role of the theme, read when it paints (the palette's
    // highlight colour when none is set).
    void setColorRole(ColorRole role);
    std::optional<ColorRole> colorRole() const { return m_role; }
    void setStrokeWidth(qreal width);
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_animation;
    std::optional<ColorRole> m_role;
    qreal m_strokeWidth = 4.0;
    qreal m_phase = 0.0;
};
