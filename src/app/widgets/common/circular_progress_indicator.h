#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include "theme/color_roles.h"

class LoopingValue;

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
    bool isAnimating() const;

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LoopingValue *m_loop = nullptr;
    std::optional<ColorRole> m_role;
    qreal m_strokeWidth = 4.0;
};
