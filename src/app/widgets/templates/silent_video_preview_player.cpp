// The animated, soundless preview of a video template.
#include "widgets/templates/silent_video_preview_player.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <cmath>

#include "models/image_template_catalog.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/looping_value.h"
#include "widgets/common/material_icons.h"

namespace {

// Replaces the role's own opacity instead of multiplying it, on a scale of 0 to 255: 51 is 20
// percent.
QColor withAlpha(ColorRole role, int alpha)
{
    QColor color = themeColor(role);
    color.setAlpha(alpha);
    return color;
}

// Runs clockwise from the top edge, with each line ending where the next corner's arc begins. With
// a radius of 0 the line already ends in the corner itself, so the arc is left out.
QPainterPath roundedPath(const QRectF &r, const PreviewCornerRadii &radii)
{
    QPainterPath path;
    path.moveTo(r.left() + radii.topLeft, r.top());
    path.lineTo(r.right() - radii.topRight, r.top());
    if (radii.topRight > 0)
        path.arcTo(r.right() - 2 * radii.topRight, r.top(), 2 * radii.topRight, 2 * radii.topRight, 90, -90);
    path.lineTo(r.right(), r.bottom() - radii.bottomRight);
    if (radii.bottomRight > 0)
        path.arcTo(r.right() - 2 * radii.bottomRight, r.bottom() - 2 * radii.bottomRight, 2 * radii.bottomRight,
                   2 * radii.bottomRight, 0, -90);
    path.lineTo(r.left() + radii.bottomLeft, r.bottom());
    if (radii.bottomLeft > 0)
        path.arcTo(r.left(), r.bottom() - 2 * radii.bottomLeft, 2 * radii.bottomLeft, 2 * radii.bottomLeft, 270, -90);
    path.lineTo(r.left(), r.top() + radii.topLeft);
    if (radii.topLeft > 0)
        path.arcTo(r.left(), r.top(), 2 * radii.topLeft, 2 * radii.topLeft, 180, -90);
    path.closeSubpath();
    return path;
}

// The icon's name is drawn as text, and the icon font turns it into the symbol. Saving the painter
// keeps the caller's font and pen out of reach.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, qreal px, const QColor &color)
{
    painter.save();
    painter.setFont(MaterialIcons::font(px));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

} // namespace

void VideoScanlinePainter::paint(QPainter &painter, const QSize &size) const
{
    painter.save();
    painter.setPen(QPen(withAlpha(ColorRole::artInk, 13), 1));
    // The half pixel centres the line on a pixel row; on a whole coordinate, antialiasing would
    // spread it over two rows.
    for (int y = 0; y < size.height(); y += 8)
        painter.drawLine(QPointF(0, y + 0.5), QPointF(size.width(), y + 0.5));
    painter.restore();
}

// A ratio of zero or less is replaced by 16:9, because heightForWidth() divides by it.
SilentVideoPreviewPlayer::SilentVideoPreviewPlayer(VideoTemplate template_, double aspectRatio,
                                                   std::optional<PreviewCornerRadii> borderRadius, QWidget *parent)
    : QWidget(parent), m_template(std::move(template_)), m_aspectRatio(aspectRatio > 0 ? aspectRatio : 16.0 / 9.0),
      m_radii(borderRadius.value_or(PreviewCornerRadii::top(defaultRadius)))
{
    setObjectName(QStringLiteral("SilentVideoPreviewPlayer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // It plays while shown, and goes on where it was when shown again.
    _animController = new LoopingValue(this, cycleMs);
    _animController->setRunning(true);
}

double SilentVideoPreviewPlayer::value() const
{
    return _animController->value();
}

bool SilentVideoPreviewPlayer::isAnimating() const
{
    return _animController->isRunning();
}

// The factor 3.99 keeps the end of the cycle on the last digit: v = 0.5 gives 1.995 and so second
// 2, and v = 1 gives 3.99 and so second 4, where a factor of 4 would reach 5. The limits catch
// values outside 0 to 1 and keep the number to the one digit the text has room for.
QString SilentVideoPreviewPlayer::recCounterText(double v)
{
    const int seconds = std::clamp(int(std::floor(3.99 * v)) + 1, 1, 4);
    return QStringLiteral("REC 00:0%1").arg(seconds);
}

bool SilentVideoPreviewPlayer::recDotBright(double v)
{
    return int(std::floor(2 * v)) % 2 == 0;
}

// A width of 320 at 16:9 gives a height of 180.
int SilentVideoPreviewPlayer::heightForWidth(int width) const
{
    return int(std::round(width / m_aspectRatio));
}

QSize SilentVideoPreviewPlayer::sizeHint() const
{
    return {320, heightForWidth(320)};
}

// Builds the picture from back to front using only its arguments, so a frame can be painted
// without a widget. The base font supplies the family; sizes are set here in pixels to match the
// fixed distances.
void SilentVideoPreviewPlayer::paintFrame(QPainter &painter, const QSize &size, const VideoTemplate &t, double v,
                                          const PreviewCornerRadii &radii, const QFont &baseFont)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // Leaves before save(), so that save and restore stay paired.
    if (w <= 0 || h <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedPath(QRectF(0, 0, w, h), radii));

    // Background: the template's gradient, its ends sliding along the top and bottom edges.
    const auto toPixel = [w, h](qreal x, qreal y) { return QPointF((x + 1) / 2 * w, (y + 1) / 2 * h); };
    QList<quint32> colours = t.gradientColors;
    // The gradient needs at least two colours, since the stop positions divide by the count minus
    // one; a single colour is doubled.
    if (colours.size() < 2)
        colours = colours.isEmpty() ? templateFallbackGradient() : QList<quint32>{colours.first(), colours.first()};
    // The helper maps -1 to 1 onto the full width and height. At a width of 320 the upper end
    // moves from 0 to 240 during a cycle, while the lower end moves back from 320 to 160.
    QLinearGradient background(toPixel(1.5 * v - 1, -1), toPixel(1 - v, 1));
    for (qsizetype i = 0; i < colours.size(); ++i)
        background.setColorAt(qreal(i) / qreal(colours.size() - 1), QColor::fromRgba(colours.at(i)));
    painter.fillRect(QRectF(0, 0, w, h), background);

    VideoScanlinePainter(v).paint(painter, size);

    // The play badge in the centre.
    const QRectF badge(w / 2 - 22, h / 2 - 22, 44, 44);
    painter.setPen(QPen(withAlpha(ColorRole::artInk, 51), 1));
    painter.setBrush(withAlpha(ColorRole::artShade, 89));
    painter.drawEllipse(badge);
    drawIcon(painter, badge, QStringLiteral("play_arrow"), 26, themeColor(ColorRole::artInk));

    // "REC" at the top left, "NO SOUND" at the top right.
    QFont small = baseFont;
    small.setPixelSize(10);
    small.setWeight(QFont::Bold);
    painter.setFont(small);
    const QFontMetricsF metrics(small);
    // Grows with the font but never falls below 16, so the icon and dot keep their room; the dot
    // and both texts are centred on this height.
    const qreal rowHeight = std::max<qreal>(16, metrics.height() + 4);
    const qreal top = 8;
    QColor dot = themeColor(ColorRole::previewRec);
    // Dimmed to 40 percent rather than hidden, so the dot blinks without disappearing.
    if (!recDotBright(v))
        dot.setAlpha(0x66);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(8, top + (rowHeight - 7) / 2, 7, 7));
    painter.setPen(themeColor(ColorRole::artInk));
    painter.drawText(QRectF(20, top, w / 2, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, recCounterText(v));

    const QString noSound = QStringLiteral("NO SOUND");
    // The 28 extra pixels hold the icon and the margins: the icon's box starts 5 pixels in, the
    // text 20 pixels in, and the text box ends 4 pixels before the right edge. Changing one of
    // these means changing the others.
    const qreal soundWidth = metrics.horizontalAdvance(noSound) + 12 + 4 + 12;
    const QRectF soundBadge(w - 8 - soundWidth, top, soundWidth, rowHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ColorRole::artShade, 150));
    painter.drawRoundedRect(soundBadge, 4, 4);
    drawIcon(painter, QRectF(soundBadge.left() + 5, top, 12, rowHeight), QStringLiteral("volume_off"), 11,
             themeColor(ColorRole::artInk));
    painter.setPen(themeColor(ColorRole::artInk));
    painter.setFont(small);
    painter.drawText(QRectF(soundBadge.left() + 20, top, soundWidth - 24, rowHeight), Qt::AlignVCenter, noSound);

    // The bottom panel: title, camera motion with the duration chip, progress bar.
    QFont titleFont = baseFont;
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Bold);
    QFont motionFont = baseFont;
    motionFont.setPixelSize(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF motionMetrics(motionFont);
    const qreal titleHeight = titleMetrics.height();
    const qreal motionHeight = std::max<qreal>(16, motionMetrics.height() + 2);
    // The sum of the steps that y takes below: fade-in space, title, gap, motion row, gap, bar and
    // bottom margin. With both rows 16 high it is 70, and the bar starts at 62, which leaves 6
    // pixels under it. A changed step must be changed here too.
    const qreal panelHeight = 20 + titleHeight + 4 + motionHeight + 6 + 2 + 6;
    // Anchored to the bottom edge; in a preview lower than the panel it begins above the top, and
    // the clip cuts that part off.
    const QRectF panel(0, h - panelHeight, w, panelHeight);
    QLinearGradient shade(panel.topLeft(), panel.bottomLeft());
    shade.setColorAt(0, withAlpha(ColorRole::artShade, 0));
    shade.setColorAt(0.5, withAlpha(ColorRole::artShade, 0x99));
    shade.setColorAt(1, withAlpha(ColorRole::artShade, 0xEE));
    painter.fillRect(panel, shade);

    const qreal left = 10;
    const qreal inner = w - 20;
    qreal y = panel.top() + 20;
    painter.setFont(titleFont);
    painter.setPen(themeColor(ColorRole::artInk));
    painter.drawText(QRectF(left, y, inner, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     titleMetrics.elidedText(t.title, Qt::ElideRight, inner));
    y += titleHeight + 4;

    drawIcon(painter, QRectF(left, y, 14, motionHeight), QStringLiteral("videocam"), 13,
             themeColor(ColorRole::previewSky));
    painter.setFont(motionFont);
    const qreal chipWidth = motionMetrics.horizontalAdvance(t.durationLabel) + 10;
    // The chip is measured first because the camera motion gets what is left. For a width of 320
    // and a duration text 20 wide, the chip is 30 wide and starts at 280, leaving 280 - 6 - 28 =
    // 246 pixels for the motion text.
    const QRectF chip(left + inner - chipWidth, y + 1, chipWidth, motionHeight - 2);
    const qreal motionLeft = left + 18;
    // A wide chip in a narrow preview would make this negative, hence the limit.
    const qreal motionWidth = std::max<qreal>(0, chip.left() - 6 - motionLeft);
    painter.setPen(withAlpha(ColorRole::artInk, 220));
    painter.drawText(QRectF(motionLeft, y, motionWidth, motionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     motionMetrics.elidedText(t.cameraMotion, Qt::ElideRight, motionWidth));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ColorRole::artInk, 40));
    painter.drawRoundedRect(chip, 4, 4);
    painter.setPen(themeColor(ColorRole::artInk));
    painter.drawText(chip, Qt::AlignCenter, t.durationLabel);
    y += motionHeight + 6;

    const QRectF track(left, y, inner, 2);
    painter.fillRect(track, withAlpha(ColorRole::artInk, 61));
    // The clamp keeps the filled part inside the track; with an inner width of 300, v = 0.25 fills
    // 75 pixels.
    painter.fillRect(QRectF(left, y, inner * std::clamp(v, 0.0, 1.0), 2), themeColor(ColorRole::previewSky));
    // Also removes the rounded clip, so the caller gets its painter back as it was.
    painter.restore();
}

void SilentVideoPreviewPlayer::paintEvent(QPaintEvent *)
{
    // Repaints the whole widget whatever area was exposed, since the moving gradient covers all of
    // it.
    QPainter painter(this);
    paintFrame(painter, size(), m_template, value(), m_radii, font());
}
