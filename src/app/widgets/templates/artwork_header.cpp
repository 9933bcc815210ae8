// The painted artwork header of an image template card.
#include "widgets/templates/artwork_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmapCache>

#include "models/image_template_catalog.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

// Starts at the left and top edges and stops before the far ones: a width of 100 gives vertical
// lines at 0, 24, 48, 72 and 96. The pen is restored at the end, so the caller can go on painting
// with its own.
void ArtworkGridPainter::paint(QPainter &painter, const QSize &size) const
{
    painter.save();
    QColor line = themeColor(ColorRole::artInk);
    // 13 of 255 is about 5 percent opacity, which lets the gradient below show through.
    line.setAlpha(13);
    painter.setPen(QPen(line, 0.5));
    for (int x = 0; x < size.width(); x += 24)
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (int y = 0; y < size.height(); y += 24)
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    painter.restore();
}

// Creates the children without a layout for the header itself; place() gives them their positions
// once there is a size. The texts are read from m_template because the parameter has already been
// moved from.
ArtworkHeader::ArtworkHeader(ImageTemplate template_, QWidget *parent)
    : QWidget(parent), m_template(std::move(template_))
{
    setObjectName(QStringLiteral("ArtworkHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_category = plainLabel(m_template.category.toUpper(),
                            {.font = TextRole::smallBadge, .role = "art-pill", .wrap = false, .parent = this});
    m_photoBadge = new QFrame(this);
    m_photoBadge->setObjectName(QStringLiteral("ArtworkPhotoBadge"));
    // The badge does have a layout, and this is what gives adjustSize() in place() a width to
    // align to the right edge.
    auto *badgeRow = new QHBoxLayout(m_photoBadge);
    badgeRow->setContentsMargins(6, 2, 7, 2);
    badgeRow->setSpacing(3);
    badgeRow->addWidget(
        MaterialIcons::label(QStringLiteral("photo_filter"), 11, m_photoBadge, QStringLiteral("on-accent")));
    badgeRow->addWidget(
        plainLabel(QStringLiteral("8K PHOTO"),
                   {.font = TextRole::smallBadge, .role = "art-on-accent", .wrap = false, .parent = m_photoBadge}));
    m_orb = MaterialIcons::label(QStringLiteral("auto_awesome"), 22, this);
    m_orb->setObjectName(QStringLiteral("ArtworkOrb"));
    m_orb->setAlignment(Qt::AlignCenter);
    m_orb->setFixedSize(46, 46);
    // Starts empty because the room for the title is unknown until place() runs, which shortens it
    // to fit.
    m_title = plainLabel(QString(),
                         {.font = TextRole::sectionTitle, .role = "art-title", .wrap = false, .parent = this});
    m_caption = plainLabel(QStringLiteral("%1 • %2 Ratio").arg(m_template.modelName, m_template.aspectRatio),
                           {.font = TextRole::note, .role = "art-caption", .wrap = false, .parent = this});
}

QString ArtworkHeader::titleText() const
{
    return m_title->text();
}

void ArtworkHeader::resizeEvent(QResizeEvent *)
{
    place();
}

bool ArtworkHeader::event(QEvent *event)
{
    // A restyle changes the labels' fonts and paddings: they are placed again, as in a
    // fresh header.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange
        || event->type() == QEvent::FontChange)
        place();
    // Placing the labels is an addition to the normal handling: the base class must still get the
    // event, since it is what dispatches paint and resize events to their handlers.
    return QWidget::event(event);
}

// Works from the bottom edge upwards, so the caption must be placed before the title that stands
// on it. In a header of 300 by 150 with a caption 14 high and a title 20 high, the caption lands
// at y = 150 - 10 - 14 = 126 and the title at 126 - 2 - 20 = 104.
void ArtworkHeader::place()
{
    const int w = width();
    const int h = height();
    m_category->adjustSize();
    m_category->move(10, 10);
    m_photoBadge->adjustSize();
    m_photoBadge->move(w - 10 - m_photoBadge->width(), 10);
    m_orb->move((w - m_orb->width()) / 2, (h - m_orb->height()) / 2);
    // Leaves 12 pixels on each side; the lower limit keeps a header narrower than 24 pixels from
    // asking for a negative width.
    const int inner = std::max(0, w - 24);
    setElidedText(m_caption, QStringLiteral("%1 • %2 Ratio").arg(m_template.modelName, m_template.aspectRatio), inner);
    m_caption->setFixedWidth(inner);
    m_caption->adjustSize();
    m_caption->move(12, h - 10 - m_caption->height());
    setElidedText(m_title, m_template.title, inner);
    m_title->setFixedWidth(inner);
    m_title->adjustSize();
    m_title->move(12, m_caption->y() - 2 - m_title->height());
}

// Paints from back to front: gradient, grid, darkening. The clip and the antialiasing hint stay
// set on the painter afterwards, so a caller that wants to go on painting must save and restore
// around the call.
void ArtworkHeader::paintArtwork(QPainter &painter, const QSize &size, const QList<quint32> &gradientColors)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const qreal radius = topRadius;
    // Rounds only the top corners. Qt measures arc angles counterclockwise from three o'clock, so
    // the sweep of -90 from 180 runs clockwise from the left edge to the top edge.
    QPainterPath clip;
    clip.moveTo(r.left(), r.bottom());
    clip.lineTo(r.left(), r.top() + radius);
    clip.arcTo(r.left(), r.top(), 2 * radius, 2 * radius, 180, -90);
    clip.lineTo(r.right() - radius, r.top());
    clip.arcTo(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius, 90, -90);
    clip.lineTo(r.right(), r.bottom());
    clip.closeSubpath();
    painter.setClipPath(clip);

    QList<quint32> colours = gradientColors;
    if (colours.isEmpty())
        colours = templateFallbackGradient();
    // Doubles a single colour, because the positions below divide by the count minus one. Three
    // colours land at 0, 0.5 and 1.
    if (colours.size() == 1)
        colours.append(colours.first());
    QLinearGradient art(r.topLeft(), r.bottomRight());
    for (qsizetype i = 0; i < colours.size(); ++i)
        art.setColorAt(qreal(i) / qreal(colours.size() - 1), QColor::fromRgba(colours.at(i)));
    painter.fillRect(r, art);

    ArtworkGridPainter().paint(painter, size);

    QColor shade = themeColor(ColorRole::artShade);
    // Above the first stop the gradient keeps that stop's colour, so the top 30 percent stays
    // undarkened. The opacity then rises to 136 of 255 at 70 percent of the height and to 204 at
    // the bottom, behind the title and caption.
    QLinearGradient darken(r.topLeft(), r.bottomLeft());
    shade.setAlpha(0);
    darken.setColorAt(0.3, shade);
    shade.setAlpha(0x88);
    darken.setColorAt(0.7, shade);
    shade.setAlpha(0xCC);
    darken.setColorAt(1.0, shade);
    painter.fillRect(r, darken);
}

QPixmap ArtworkHeader::artwork(const QSize &size, qreal devicePixelRatio, const QList<quint32> &gradientColors)
{
    // The clipped gradients and the grid's thin lines cost milliseconds a card, and every
    // card of a template shows the same artwork at the same size: it is drawn once into a
    // picture of that size, and a card made afresh (the studio shown again) finds it.
    QString key = QStringLiteral("ArtworkHeader:%1x%2@%3:%4:%5:")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(devicePixelRatio)
                      .arg(themeColor(ColorRole::artInk).rgba(), 0, 16)
                      .arg(themeColor(ColorRole::artShade).rgba(), 0, 16);
    // The comma keeps neighbouring colours apart, so that 1 and 23 do not give the same key as 12
    // and 3. The theme colours are in the key too, which makes a theme change draw a new picture.
    for (const quint32 colour : gradientColors)
        key += QString::number(colour, 16) + QLatin1Char(',');
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // The picture is measured in device pixels, rounded to whole ones: 200 by 100 at a ratio of
    // 1.5 becomes 300 by 150.
    QImage picture((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the clip leaves the rounded corners unpainted, so
    // they must be cleared first.
    picture.fill(Qt::transparent);
    // Set before the painter opens, so that paintArtwork can work in logical coordinates.
    picture.setDevicePixelRatio(devicePixelRatio);
    {
        // The inner scope ends the painter before the image is moved into the pixmap.
        QPainter painter(&picture);
        paintArtwork(painter, size, gradientColors);
    }
    cached = QPixmap::fromImage(std::move(picture));
    QPixmapCache::insert(key, cached);
    return cached;
}

void ArtworkHeader::paintEvent(QPaintEvent *event)
{
    if (size().isEmpty())
        return;
    QPainter painter(this);
    // Copies only the exposed part. The source rectangle is in the picture's device pixels: at a
    // ratio of 2, an exposed area at 10, 20 of 100 by 50 reads from 20, 40 with 200 by 100.
    const QRect exposed = event->rect();
    const QPixmap picture = artwork(size(), devicePixelRatioF(), m_template.gradientColors);
    const qreal dpr = picture.devicePixelRatio();
    painter.drawPixmap(exposed, picture,
                       QRectF(exposed.x() * dpr, exposed.y() * dpr, exposed.width() * dpr, exposed.height() * dpr));
}
