#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

// A soft shadow or glow around a rounded box: stacked translucent rounded rectangles,
// wider and fainter outwards, approximate a blur of `blur` pixels. Only what lies outside
// the box is painted, so the box itself shows as it would without it.
struct SoftShadow
{
    QRectF box;
    qreal radius = 0;
    QColor color; // nothing is painted while its alpha is 0
    qreal blur = 0;
    QPointF offset;

    void paint(QPainter &painter) const;
    // How far outside `box` it can paint.
    QMargins reach() const;
};

// The shadows of a widget, painted by its parent beneath it (a widget cannot paint outside
// its own rectangle). It belongs to the widget and follows it to a new parent. `shadows` is
// asked each time the parent paints, in the widget's coordinates, so their colours come
// from the theme of that moment; they paint at most `reach` outside the widget. After they
// changed, update() repaints the parent around the widget.
class ShadowBehind : public QObject
{
public:
    ShadowBehind(QWidget *widget, QMargins reach, std::function<QList<SoftShadow>()> shadows);
    ~ShadowBehind() override;

    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *parent);
    // The parent's area that the shadows may cover with the widget at `geometry`.
    QRect area(const QRect &geometry) const;

    QWidget *m_widget;
    QPointer<QWidget> m_parent;
    QMargins m_reach;
    std::function<QList<SoftShadow>()> m_shadows;
};
