// An opacity effect that draws one picture of what it fades at each opacity.
#include "widgets/common/picture_fade_effect.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

PictureFadeEffect::PictureFadeEffect(QWidget *widget) : QGraphicsOpacityEffect(widget), m_widget(widget)
{
    // Listening on the application catches input to the widget's children too, even those added
    // later, without a filter on each.
    qApp->installEventFilter(this);
}

void PictureFadeEffect::invalidate()
{
    // An empty picture is the sign for draw() to render anew; update() asks for the frame that
    // does it.
    m_picture = QPixmap();
    update();
}

void PictureFadeEffect::draw(QPainter *painter)
{
    const qreal level = opacity();
    if (qFuzzyIsNull(level))
        return;
    // At full opacity the source is drawn live, so no picture is made or used.
    if (qFuzzyCompare(level, 1.0)) {
        drawSource(painter);
        return;
    }
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    // Only the opacity differs between frames of a fade, so the picture stays good while the
    // bounds are the same.
    if (m_picture.isNull() || bounds != m_bounds) {
        m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad);
        m_bounds = bounds;
        ++m_renders;
    }
    painter->save();
    painter->setOpacity(level);
    painter->drawPixmap(m_offset, m_picture);
    painter->restore();
}

void PictureFadeEffect::sourceChanged(ChangeFlags flags)
{
    QGraphicsOpacityEffect::sourceChanged(flags);
    m_picture = QPixmap();
}

bool PictureFadeEffect::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application, so the cheap test of the type comes
    // first.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        break;
    default:
        return false;
    }
    // Input events also go to objects that are not widgets, such as windows of QWindow; the type
    // check keeps them from the cast below.
    if (m_picture.isNull() || !m_widget || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // The widget has not handled the event yet, but update() only schedules a repaint, so the new
    // picture can show what the event changed.
    if (widget == m_widget || m_widget->isAncestorOf(widget))
        invalidate();
    return false;
}
