// What widgets painted through a kept picture share.
#include "widgets/common/cached_painting.h"

#include <QStyle>
#include <QVariant>

namespace CachedPaintingParts {

// CachedPainting drops its picture on these events, before the base class handles them. The font,
// the layout direction and a press are not part of stateKey, so without their cases here an old
// picture would go on being copied.
bool changesLook(QEvent::Type type)
{
    switch (type) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
    case QEvent::ContentsRectChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::Polish:
    case QEvent::Resize:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ScreenChangeInternal:
        return true;
    default:
        return false;
    }
}

// The four flags are one digit each and need no separators. The tone is filled in last, so a
// percent sign in it is not taken for a placeholder.
QString stateKey(const QWidget *widget)
{
    return QStringLiteral("%1x%2@%3|%4|%5%6%7%8|%9|")
        .arg(widget->width())
        .arg(widget->height())
        .arg(widget->devicePixelRatioF())
        .arg(widget->palette().cacheKey())
        .arg(int(widget->isEnabled()))
        .arg(int(widget->hasFocus()))
        .arg(int(widget->underMouse()))
        .arg(int(widget->isActiveWindow()))
        .arg(widget->property("tone").toString());
}

void clearFor(const QWidget *widget, QPixmap &picture)
{
    const qreal ratio = widget->devicePixelRatioF();
    // A widget of 100x20 at ratio 1.5 gets a picture of 150x30 pixels; with the ratio set on it,
    // painting still uses the widget's own coordinates.
    const QSize size = (QSizeF(widget->size()) * ratio).toSize();
    if (picture.size() != size || picture.devicePixelRatio() != ratio) {
        picture = QPixmap(size);
        picture.setDevicePixelRatio(ratio);
    }
    // Needed for a reused picture as well, or the new text would be drawn over the old one.
    picture.fill(Qt::transparent);
}

} // namespace CachedPaintingParts

CachedLabel::CachedLabel(QWidget *parent) : CachedPainting<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
}

bool CachedLabel::canKeepPicture() const
{
    // Each condition rules out something paintPicture does not draw, such as a selection or a
    // buddy's shortcut. Automatic text format fails too, even when the text is plain.
    const Qt::TextInteractionFlags selecting = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                               | Qt::TextEditable;
    return textFormat() == Qt::PlainText && pixmap().isNull() && frameWidth() == 0 && indent() <= 0 && !buddy()
           && !(textInteractionFlags() & selecting);
}

void CachedLabel::paintPicture(QPainter &painter)
{
    // What a plain-text label without a frame paints: its text, in its palette's role (the
    // style sheet's colours, set on the palette when it polishes the label).
    drawFrame(&painter);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = text();
    // The direction comes from the text, not the widget: a right-to-left text with plain left
    // alignment is drawn at the right, unless the alignment is absolute.
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, alignment()));
    flags |= direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft;
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    style()->drawItemText(&painter, box, flags, palette(), isEnabled(), shown, foregroundRole());
}

QString CachedLabel::paintingKey() const
{
    // The format, the picture and the indent of a label kept so are always the same.
    return QStringLiteral("%1|%2|%3|").arg(int(alignment())).arg(margin()).arg(int(wordWrap())) + text();
}
