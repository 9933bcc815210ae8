#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// An indeterminate circular progress indicator: an arc that turns and breathes.
// It animates only while shown.
class CircularProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setStrokeWidth(qreal width);
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_animation;
    QColor m_color;
    qreal m_strokeWidth = 4.0;
    qreal m_phase = 0.0;
};
