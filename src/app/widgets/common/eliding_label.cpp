// A one-line label that cuts its text with an ellipsis to the width it is given.
#include "widgets/common/eliding_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setFullText(const QString &text)
{
    m_full = text;
    elide();
    updateGeometry();
}

QSize ElidingLabel::hintFor(const QString &shown) const
{
    const QFontMetrics metrics(font());
    QSize size = QLabel::sizeHint();
    size.rwidth() += metrics.horizontalAdvance(shown) - metrics.horizontalAdvance(text());
    return size;
}

QSize ElidingLabel::sizeHint() const
{
    return hintFor(m_full);
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QString least = m_full.left(3) + QChar(0x2026);
    return hintFor(m_full.size() > 4 ? least : m_full).boundedTo(sizeHint());
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    const int room = std::max(0, contentsRect().width());
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, room);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}
