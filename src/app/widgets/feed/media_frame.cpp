// The framed picture or video of a completed result.

#include "widgets/feed/media_frame.h"

#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"
#include "widgets/common/material_icons.h"

// Also the size a frame falls back to when its picture is broken, so such a frame may change
// height in its layout.
const QSize MediaFrame::placeholderSize{320, 240};

namespace {

constexpr int kRadius = 18;
// Counts the cache misses in paintEvent, not the paints: a chrome drawn again after the cache was
// emptied counts again.
int chromesMade = 0;

} // namespace

QSize MediaFrame::frameSizeFor(const QString &aspectRatio)
{
    // Asked for every record of a project when the feed estimates its heights, for a
    // handful of distinct ratios: each is worked out once per thread.
    thread_local QHash<QString, QSize> known;
    if (const auto it = known.constFind(aspectRatio); it != known.cend())
        return *it;
    // Checked before the insert, so the table holds at most 257 ratios and odd input can't make it
    // grow without end.
    if (known.size() > 256)
        known.clear();
    const QSize size = fittedFrameSize(aspectRatio);
    known.insert(aspectRatio, size);
    return size;
}

// Fills maxWidth first, then shrinks to maxHeight if needed. "16:9" starts as maxWidth by maxWidth
// * 9 / 16. Anything that isn't two positive numbers, such as "", "16:0" or "1:2:3", keeps 1 by 1
// and gives a square.
QSize MediaFrame::fittedFrameSize(const QString &aspectRatio)
{
    const QStringList parts = aspectRatio.split(QLatin1Char(':'));
    double w = 1;
    double h = 1;
    if (parts.size() == 2) {
        bool okW = false;
        bool okH = false;
        const double pw = parts[0].trimmed().toDouble(&okW);
        const double ph = parts[1].trimmed().toDouble(&okH);
        if (okW && okH && pw > 0 && ph > 0) {
            w = pw;
            h = ph;
        }
    }
    double width = maxWidth;
    double height = width * h / w;
    // The width is worked out again from the limited height, which keeps the ratio; it can only
    // get smaller here, so maxWidth still holds.
    if (height > maxHeight) {
        height = maxHeight;
        width = height * w / h;
    }
    return {int(std::lround(width)), int(std::lround(height))};
}

MediaFrame::MediaFrame(Layer layer, bool hasSource, const QString &aspectRatio, QWidget *parent)
    : QWidget(parent), m_layer(layer), m_hasSource(hasSource)
{
    setObjectName(layer == Layer::video ? QStringLiteral("feedVideoFrame") : QStringLiteral("feedPictureFrame"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Set before applySize below, which reads it; the overlay must exist by then too, as applySize
    // also places it.
    m_frameSize = frameSizeOf(aspectRatio);

    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("feedHoverPill"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlayRow = new QHBoxLayout(m_overlay);
    m_overlayRow->setContentsMargins(8, 5, 8, 5);
    m_overlayRow->setSpacing(6);
    m_overlay->hide();
    applySize();
}

// A video without a source has no shape of its own to show, so its ratio is ignored.
QSize MediaFrame::frameSizeOf(const QString &aspectRatio) const
{
    return m_layer == Layer::video && !m_hasSource ? placeholderSize : frameSizeFor(aspectRatio);
}

void MediaFrame::setAspectRatio(const QString &aspectRatio)
{
    const QSize size = frameSizeOf(aspectRatio);
    // Compares sizes, not ratios: going from "1:1" to "2:2" causes no new layout or paint.
    if (size == m_frameSize)
        return;
    m_frameSize = size;
    applySize();
    update();
}

QSize MediaFrame::contentSize() const
{
    return m_frameSize;
}

QSize MediaFrame::sizeHint() const
{
    // The shadow is painted inside the widget, so a margin for it is added on every side of the
    // frame.
    return m_frameSize + QSize(2 * shadow, 2 * shadow);
}

void MediaFrame::applySize()
{
    setFixedSize(sizeHint());
    // Called here as well as from resizeEvent: Qt sends no resize event when the size stays the
    // same, and holds it back while the widget is hidden.
    placeOverlay();
}

void MediaFrame::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    m_broken = false;
    update();
}

// Only the pixmap goes; the frame keeps its size, so nothing around it moves when the picture is
// dropped or set again.
void MediaFrame::dropPicture()
{
    if (m_picture.isNull())
        return;
    m_picture = QPixmap();
    update();
}

void MediaFrame::setBroken()
{
    m_broken = true;
    m_picture = QPixmap();
    m_frameSize = placeholderSize;
    applySize();
    update();
}

void MediaFrame::setOverlayShown(bool shown)
{
    if (shown) {
        // The pill's size hint may have changed while it was hidden, so it is placed again before
        // each show.
        placeOverlay();
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->hide();
    }
}

void MediaFrame::placeOverlay()
{
    const QSize pill = m_overlay->sizeHint();
    // Centred, with its lower edge 12 above the frame's. For a 320 by 240 frame and a 100 by 30
    // pill, that is shadow + 110 across and shadow + 198 down.
    m_overlay->setGeometry(shadow + (m_frameSize.width() - pill.width()) / 2,
                           shadow + m_frameSize.height() - 12 - pill.height(), pill.width(), pill.height());
}

void MediaFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

void MediaFrame::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void MediaFrame::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

void MediaFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // letting go outside cancels the tap. The shadow margin counts as inside.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

int MediaFrame::chromesDrawn()
{
    return chromesMade;
}

// Must name everything render and the overlay drawing depend on, or frames that differ would share
// one cached pixmap.
QString MediaFrame::chromeKey(qreal dpr) const
{
    QString key = QStringLiteral("%1x%2@%3|%4|%5")
                      .arg(width())
                      .arg(height())
                      .arg(dpr)
                      .arg(int(m_layer))
                      .arg(int(m_broken || (m_layer == Layer::video && !m_hasSource)));
    // A video's box is dark until its poster comes; a picture's chrome is the same before
    // and after its picture (drawn over it), so the paint that shows the picture copies the
    // chrome the frame was first painted with, never draws it again.
    if (m_layer == Layer::video)
        key.append(m_picture.isNull() ? QLatin1String("|empty") : QLatin1String("|picture"));
    // The colours are part of the key, so a theme change leads to new pixmaps without emptying the
    // cache. A role newly used in the drawing has to be added here.
    for (ColorRole role : {ColorRole::feedShadow, ColorRole::feedMuted, ColorRole::feedMediaDark, ColorRole::cardBorder,
                           ColorRole::onAccent, ColorRole::feedOverlay})
        key += QLatin1Char('|') + QString::number(themeColor(role).rgba(), 16);
    return key;
}

void MediaFrame::paintEvent(QPaintEvent *)
{
    // Frames of one size share their drawn chrome (shadow, fill) and what lies over the
    // picture (video marks, border); the picture arrives already fitted and cut to the
    // rounded corners. Scrolling repaints frames on every step, so painting is only
    // copying: a smooth rounded outline drawn anew each time costs more than the copies.
    static QHash<QString, std::pair<QPixmap, QPixmap>> drawn;
    const qreal dpr = devicePixelRatioF();
    const QString key = chromeKey(dpr);
    // Raised by 2 within the margin, leaving more room for the shadow below; render uses the same
    // box, and the two must stay equal.
    const QRectF box(shadow, shadow - 2, m_frameSize.width(), m_frameSize.height());
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        if (drawn.size() > 64)
            drawn.clear();
        const auto blank = [&] {
            // Sized in device pixels: a 100 by 80 widget at ratio 2 gets 200 by 160. With the
            // ratio set, painters still work in widget coordinates. The fill is needed because a
            // new pixmap's contents are undefined.
            QPixmap pixmap((QSizeF(size()) * dpr).toSize());
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(Qt::transparent);
            return pixmap;
        };
        QPixmap chrome = blank();
        QPainter under(&chrome);
        render(under);
        // Painting has to end before the pixmap is copied into the cache.
        under.end();
        QPixmap over = blank();
        QPainter above(&over);
        above.setRenderHint(QPainter::Antialiasing);
        if (m_layer == Layer::video)
            drawVideoMarks(above, box);
        above.setPen(QPen(themeColor(ColorRole::cardBorder), 1));
        above.setBrush(Qt::NoBrush);
        // The half pixel inset puts the 1 wide pen on whole pixels: an edge at 10 is drawn from 10
        // to 11.
        above.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        above.end();
        it = drawn.insert(key, {chrome, over});
        ++chromesMade;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, it->first);
    if (!m_picture.isNull() && !m_broken) {
        // Measured in widget units, so a 640 by 480 pixmap at ratio 2 is centred as 320 by 240. It
        // is not scaled here.
        const QSizeF size = m_picture.deviceIndependentSize();
        p.drawPixmap(QPointF(box.center() - QPointF(size.width() / 2, size.height() / 2)), m_picture);
    }
    p.drawPixmap(0, 0, it->second);
}

void MediaFrame::render(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(shadow, shadow - 2, m_frameSize.width(), m_frameSize.height());
    const bool video = m_layer == Layer::video;

    // A soft shadow: a few widening translucent outlines below the frame.
    const QColor shade = themeColor(ColorRole::feedShadow);
    p.setBrush(Qt::NoBrush);
    // Each ring is wider and fainter: alpha is divided by 2, 3 and 4. The last reaches 6 below the
    // box, plus half its pen, which is 5 past the frame's lower edge, so the shadow margin must
    // hold that.
    for (int i = 1; i <= 3; ++i) {
        p.setPen(QPen(withAlpha(shade, shade.alphaF() / (i + 1)), 2));
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i + 1, i, i + 1), kRadius + i, kRadius + i);
    }

    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.save();
    p.setClipPath(shape);
    const bool placeholder = m_broken || (video && (m_picture.isNull() && !m_hasSource));
    // A video without a poster gets the dark box and the film sign even when it has a source; a
    // picture gets the sign only when broken.
    if (placeholder || (video && m_picture.isNull())) {
        p.fillRect(box,
                   video ? themeColor(ColorRole::feedMediaDark) : withAlpha(themeColor(ColorRole::feedMuted), 0.12));
        p.setPen(withAlpha(themeColor(ColorRole::feedMuted), 0.8));
        p.setFont(MaterialIcons::font(48));
        p.drawText(box, Qt::AlignCenter, video ? QStringLiteral("movie") : QStringLiteral("broken_image"));
    } else {
        // Under the picture, or the picture is on its way, or there is none: an empty box.
        // The picture itself is drawn over the shared chrome, never into it.
        p.fillRect(box, withAlpha(themeColor(ColorRole::feedMuted), 0.08));
    }

    if (video && placeholder)
        drawVideoMarks(p, box);
    // Ends the clip to the rounded shape, so the border's smooth edge isn't cut by it.
    p.restore();

    p.setPen(QPen(themeColor(ColorRole::cardBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void MediaFrame::drawVideoMarks(QPainter &p, const QRectF &box) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const QRectF button(centre - QPointF(32, 32), QSizeF(64, 64));
    p.setPen(QPen(themeColor(ColorRole::onAccent), 2));
    p.setBrush(themeColor(ColorRole::feedOverlay));
    p.drawEllipse(button);
    p.setPen(themeColor(ColorRole::onAccent));
    p.setFont(MaterialIcons::font(36));
    p.drawText(button, Qt::AlignCenter, QStringLiteral("play_arrow"));

    QFont badgeFont = font();
    badgeFont.setPixelSize(11);
    badgeFont.setBold(true);
    const QString badgeText = QStringLiteral("WAN 2.2 MP4");
    const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText);
    // Left padding 8, icon 14, gap 5, text, right padding 10: a text 80 wide makes a badge of 117.
    // The text below starts at 27, the sum of the first three, so these numbers change together.
    const QRectF badge(box.left() + 10, box.top() + 10, 8 + 14 + 5 + textWidth + 10, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(ColorRole::feedOverlay));
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(themeColor(ColorRole::onAccent));
    p.setFont(MaterialIcons::font(14));
    p.drawText(QRectF(badge.left() + 8, badge.top(), 14, badge.height()), Qt::AlignCenter, QStringLiteral("videocam"));
    p.setFont(badgeFont);
    p.drawText(QRectF(badge.left() + 27, badge.top(), textWidth + 4, badge.height()), Qt::AlignVCenter | Qt::AlignLeft,
               badgeText);
    p.restore();
}
