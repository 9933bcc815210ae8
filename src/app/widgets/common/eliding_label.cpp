// A one-line label that cuts its text with an ellipsis to the width it is given.
#include "widgets/common/eliding_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "widgets/common/plain_label.h"

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void setElidedText(QLabel *label, const QString &whole, int room)
{
    const QString shown = label->fontMetrics().elidedText(whole, Qt::ElideRight, std::max(0, room));
    if (shown != label->text())
        label->setText(shown);
    label->setAccessibleName(whole);
    setPlainToolTip(label, shown == whole ? QString() : whole);
}

void ElidingLabel::setFullText(const QString &text)
{
    // A screen reader hears the whole text, cut or not (a name given by the view stays).
    if (accessibleName().isEmpty() || accessibleName() == m_full)
        setAccessibleName(text);
    m_full = text;
    elide();
    updateGeometry();
}

QSize ElidingLabel::hintFor(const QString &shown) const
{
    // Measured the way QLabel measures its own text, so the hint does not depend on
    // which cut of the text is on show now.
    const QFontMetrics metrics(font());
    auto measure = [&metrics](const QString &text) {
        return metrics.boundingRect(QRect(0, 0, 20000, 2000), Qt::AlignLeft | Qt::TextSingleLine, text).width();
    };
    QSize size = QLabel::sizeHint();
    size.rwidth() += measure(shown) - measure(text());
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

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidingLabel::elide()
{
    // Before its first layout it has no width yet: the whole text until then.
    const int room = contentsRect().width();
    const QString shown = room > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, room) : m_full;
    if (shown != text())
        setText(shown);
    setPlainToolTip(this, shown == m_full ? QString() : m_full);
}
