#pragma once

#include <QGraphicsOpacityEffect>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRectF>

class QWidget;

// An opacity effect for a widget that fades for a moment: it renders the widget and its
// children once and draws that picture at each opacity after. Qt's own effect renders the
// widget and all its children again for every frame of a fade. The picture is taken anew
// when the widget's size changes, when input reaches the widget or one of its children
// (a press, a key, the pointer coming or going), or on invalidate().
class PictureFadeEffect : public QGraphicsOpacityEffect
{
    Q_OBJECT
public:
    explicit PictureFadeEffect(QWidget *widget);

    // Renders the widget again at the next frame.
    void invalidate();
    // How often it rendered the widget.
    int renderCount() const { return m_renders; }

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    QPixmap m_picture;
    QPoint m_offset;
    QRectF m_bounds;
    int m_renders = 0;
};
