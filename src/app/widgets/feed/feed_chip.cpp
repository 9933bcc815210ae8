// The painted chips, tags, avatar and round icon buttons of a result bubble.

#include "widgets/feed/feed_chip.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/material_color_scheme.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/focus_ring.h"

namespace {

// Draws a bubble's chips, avatar and round buttons. A chip's setters store their value, then call
// updateGeometry() when the size may change and update() when the picture may. sizeHint() and
// paintPicture() work from the same fonts, paddings and leading widths, so a change to one must be
// made in the other or the text is cut. paintingKey() names the state the picture depends on, so
// whatever new state the painting reads belongs there too.
constexpr int kTileSide = 34;
constexpr int kIconGap = 5;

} // namespace

FeedChip::FeedChip(const QString &text, const Look &look, QWidget *parent)
    : CachedPainting<QWidget>(parent), m_text(text), m_look(look)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setObjectName(QStringLiteral("feedChip"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FeedChip::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The accessible name carries text and tail in full, even where the painting shortens them.
    setAccessibleName(fullText());
    updateGeometry();
    update();
}

void FeedChip::setGlyph(const QString &name)
{
    m_glyph = name;
    updateGeometry();
    update();
}

void FeedChip::setItalicTail(const QString &tail)
{
    m_tail = tail;
    setAccessibleName(fullText());
    updateGeometry();
    update();
}

// Nothing here turns the tile off again, and while it is on, the glyph from setGlyph() is neither
// measured nor painted.
void FeedChip::setTile(const QString &glyph)
{
    m_tile = true;
    m_tileGlyph = glyph;
    updateGeometry();
    update();
}

void FeedChip::setTilePicture(const QPixmap &picture)
{
    m_tile = true;
    m_tilePicture = picture;
    update();
}

// Zero or less means no limit. The limit caps text and tail together in sizeHint(); the painting
// shortens to the width the widget really has.
void FeedChip::setMaximumTextWidth(int width)
{
    m_maxTextWidth = width;
    updateGeometry();
}

// An empty function makes the chip passive again: arrow cursor, no keyboard focus, and mouse and
// key events go on to QWidget.
void FeedChip::setOnClick(std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onClick ? Qt::StrongFocus : Qt::NoFocus);
}

QFont FeedChip::textFont(bool italic) const
{
    QFont f = font();
    f.setPixelSize(m_look.textPixels);
    f.setBold(m_look.bold);
    f.setItalic(italic);
    return f;
}

// Must equal the distance paintPicture() moves x past the tile or glyph.
int FeedChip::leadingWidth() const
{
    if (m_tile)
        return kTileSide + 8;
    if (!m_glyph.isEmpty())
        return m_look.iconPixels + kIconGap;
    return 0;
}

// With the default look, a glyph, a 40 px text and a 14 px line height, the width is 16 + 17 + 40
// + 1 = 74 and the height 8 + 14 = 22. Painting then leaves 74 - 25 - 8 = 41 px for the text, one
// more than it needs, so it isn't shortened at its own hint.
QSize FeedChip::sizeHint() const
{
    const QFontMetrics plain(textFont(false));
    const QFontMetrics italic(textFont(true));
    int textWidth = plain.horizontalAdvance(m_text) + (m_tail.isEmpty() ? 0 : italic.horizontalAdvance(m_tail));
    if (m_maxTextWidth > 0)
        textWidth = std::min(textWidth, m_maxTextWidth);
    const int content = std::max(plain.height(), m_tile ? kTileSide : m_glyph.isEmpty() ? 0 : m_look.iconPixels);
    return {m_look.padX * 2 + leadingWidth() + textWidth + 1, m_look.padY * 2 + content};
}

// Text and tail are appended after the arg() calls, so a "%1" inside them is not taken for a
// placeholder. The primary colour is included because the focus outline uses it, and cacheKey()
// changes when another picture is set.
QString FeedChip::paintingKey() const
{
    // The theme's colours are read while painting, not from the palette.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
               .arg(themeColor(m_look.fillRole).rgba(), 0, 16)
               .arg(themeColor(m_look.textRole).rgba(), 0, 16)
               .arg(themeColor(ColorRole::primary).rgba(), 0, 16)
               .arg(m_glyph, m_tileGlyph)
               .arg(m_tilePicture.cacheKey())
               .arg(int(m_tile))
           + m_text + QLatin1Char('|') + m_tail;
}

void FeedChip::paintPicture(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = themeColor(m_look.fillRole);
    // The half-pixel inset keeps the 1 px outline inside the widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.fillAlpha > 0 || m_look.borderAlpha > 0) {
        p.setPen(m_look.borderAlpha > 0 ? QPen(withAlpha(fill, m_look.borderAlpha), 1) : QPen(Qt::NoPen));
        p.setBrush(m_look.fillAlpha > 0 ? QBrush(withAlpha(fill, m_look.fillAlpha)) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
    if (hasFocus()) {
        p.setPen(QPen(themeColor(ColorRole::primary), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
    const QColor ink = themeColor(m_look.textRole);
    int x = m_look.padX;
    if (m_tile) {
        const QRectF tile(x, (height() - kTileSide) / 2.0, kTileSide, kTileSide);
        QPainterPath clip;
        clip.addRoundedRect(tile, 8, 8);
        // The rounded clip must be undone before the text is drawn, since the text lies outside
        // the tile and would vanish.
        p.save();
        p.setClipPath(clip);
        if (!m_tilePicture.isNull()) {
            // Cropped to fill the tile.
            const QSizeF source = m_tilePicture.deviceIndependentSize();
            // The larger ratio covers the tile on both axes. A 68 × 136 picture gives 0.5 and
            // 0.25, so it is drawn at 34 × 68 and the clip cuts 17 px from top and bottom.
            const double scale = std::max(tile.width() / source.width(), tile.height() / source.height());
            const QSizeF drawn = source * scale;
            p.drawPixmap(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_tilePicture,
                         QRectF(QPointF(0, 0), m_tilePicture.size()));
        } else {
            p.fillRect(tile, withAlpha(ink, 0.15));
            p.setPen(ink);
            p.setFont(MaterialIcons::font(18));
            p.drawText(tile, Qt::AlignCenter, m_tileGlyph);
        }
        p.restore();
        x += kTileSide + 8;
    } else if (!m_glyph.isEmpty()) {
        p.setPen(ink);
        p.setFont(MaterialIcons::font(m_look.iconPixels));
        p.drawText(QRectF(x, 0, m_look.iconPixels, height()), Qt::AlignCenter, m_glyph);
        x += m_look.iconPixels + kIconGap;
    }
    const int available = width() - x - m_look.padX;
    const QFont plainFont = textFont(false);
    const QFontMetrics plain(plainFont);
    p.setPen(ink);
    p.setFont(plainFont);
    const QString head = plain.elidedText(m_text, Qt::ElideRight, available);
    p.drawText(QRect(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft, head);
    // The tail appears only when the text fitted whole; otherwise it would follow an ellipsis.
    // With 50 px available and a 40 px text, the tail is shortened to the remaining 10 px.
    if (!m_tail.isEmpty() && head == m_text) {
        const int used = plain.horizontalAdvance(m_text);
        const QFont italicFont = textFont(true);
        p.setFont(italicFont);
        const QString tail = QFontMetrics(italicFont).elidedText(m_tail, Qt::ElideRight, available - used);
        p.drawText(QRect(x + used, 0, available - used, height()), Qt::AlignVCenter | Qt::AlignLeft, tail);
    }
}

void FeedChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the chip, so dragging off before letting go cancels the click.
    if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The action runs from a local copy, so it stays alive even if it replaces m_onClick or
        // destroys the chip. For the same reason no member is touched after the call.
        const auto onClick = m_onClick;
        onClick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FeedChip::keyPressEvent(QKeyEvent *event)
{
    if (m_onClick
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A local copy for the same reason as in mouseReleaseEvent().
        const auto onClick = m_onClick;
        onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

FeedAvatar::FeedAvatar(const QString &initials, int side, QWidget *parent) : QWidget(parent), m_initials(initials)
{
    setObjectName(QStringLiteral("feedAvatar"));
    setFixedSize(side, side);
    setAccessibleName(initials);
}

void FeedAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(ColorRole::accentDeep));
    p.drawEllipse(QRectF(rect()));
    QFont f = font();
    // Two fifths of the side, but at least 8 px: a side of 30 gives 12, a side of 16 would give 6
    // and gets 8.
    f.setPixelSize(std::max(8, height() * 2 / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(themeColor(ColorRole::onAccent));
    p.drawText(rect(), Qt::AlignCenter, m_initials);
}

FeedIconButton::FeedIconButton(const QString &icon, const QString &tooltip, std::function<void()> onTap,
                               QWidget *parent)
    : QToolButton(parent), m_icon(icon)
{
    setObjectName(QStringLiteral("feedActionButton"));
    setIcon(MaterialIcons::icon(icon, 18, ColorRole::onAccent));
    setIconSize(QSize(18, 18));
    setFixedSize(30, 30);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Without an action nothing is connected, because calling an empty std::function throws. The
    // lambda also drops the checked flag that clicked() sends.
    if (onTap)
        connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}
