// The webcam dialog's preview with its layers.
#include "widgets/composer/camera_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {

// Paints the webcam picture with the face box on top, and stacks child widgets over it: a
// placeholder column, a feedback pill and a veil. Data enters through setState, which keeps the
// frame, decodes its picture, switches the children on or off, then places them and asks for a
// repaint. Painting and the face box both take the picture's position from imageRect, so the box
// stays on the picture at any widget size. The children are created in stacking order, the veil
// last, so it covers the others.
constexpr int kRadius = 14;

// The style sheet's tone for a status colour.
const char *toneOf(ColorRole role)
{
    // A role without a case of its own falls to the red tone, so a new status colour needs a case
    // here.
    switch (role) {
    case ColorRole::cameraGreen:
        return "camera-green";
    case ColorRole::cameraAmber:
        return "camera-amber";
    case ColorRole::cameraSlate:
        return "camera-slate";
    default:
        return "camera-red";
    }
}

// The dark pill of the feedback banner, outlined and glowing in the status colour.
class FeedbackBanner : public QWidget
{
public:
    explicit FeedbackBanner(QWidget *parent) : QWidget(parent) {}
    // Written by setState; paintEvent reads it, so a change shows only after a repaint.
    ColorRole role = ColorRole::cameraRed;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 4 px is the room for the glow: the widest ring grows by 4 px again and ends
        // on the widget's edge, where a wider one would be cut off.
        const QRectF pill = QRectF(rect()).adjusted(4, 4, -4, -4);
        const qreal radius = pill.height() / 2;
        QColor glow = themeColor(role);
        painter.setPen(Qt::NoPen);
        // Four overlapping fills from the widest to the narrowest, with alpha 0.06 at 4 px out,
        // then 0.12, 0.18 and 0.24 at 1 px. They stack, so the glow is densest next to the pill
        // and fades outward.
        for (int i = 4; i >= 1; --i) {
            glow.setAlphaF(0.06f * (5 - i));
            painter.setBrush(glow);
            painter.drawRoundedRect(pill.adjusted(-i, -i, i, i), radius + i, radius + i);
        }
        // The pill comes after the glow because the glow's fills cover its inside too; drawn
        // first, it would be tinted by them.
        painter.setBrush(themeColor(ColorRole::cameraBanner));
        QColor outline = themeColor(role);
        outline.setAlphaF(0.7f);
        painter.setPen(QPen(outline, 1));
        painter.drawRoundedRect(pill, radius, radius);
    }
};

// The black veil over the preview while a capture runs.
class CaptureVeil : public QWidget
{
public:
    explicit CaptureVeil(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The same radius as the preview's own ground, so the veil's corners do not stick out past
        // the rounded picture.
        clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(clip, themeColor(ColorRole::cameraVeil));
    }
};

} // namespace

CameraPreview::CameraPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CameraPreview"));
    // The height follows the width through heightForWidth: 632 px wide asks for 474 px. A layout
    // may still give another shape, which imageRect absorbs by fitting the picture inside.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(180);

    // The base layer without an image: loading, or no feed with a retry.
    m_placeholder = new QWidget(this);
    // One column serves two cases: setState shows either the spinner, or the icon with the retry
    // button, and the text line is shared by both.
    auto *column = new QVBoxLayout(m_placeholder);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    m_loadingSpinner = new CircularProgressIndicator(m_placeholder);
    m_loadingSpinner->setColorRole(ColorRole::cameraGreen);
    m_loadingSpinner->setStrokeWidth(3);
    m_loadingSpinner->setFixedSize(32, 32);
    column->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    m_noFeedIcon = MaterialIcons::label(QStringLiteral("no_photography"), 40, m_placeholder);
    m_noFeedIcon->setObjectName(QStringLiteral("CameraNoFeedIcon"));
    m_noFeedIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noFeedIcon, 0, Qt::AlignHCenter);
    m_placeholderText = plainLabel(
        QString(),
        {.font = TextRole::body, .objectName = QStringLiteral("CameraPlaceholderText"), .parent = m_placeholder});
    m_placeholderText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_placeholderText);
    // The click is not connected in this class; the owner reaches the button through
    // retryButton().
    m_retry = new QPushButton(QStringLiteral("Retry"), m_placeholder);
    m_retry->setObjectName(QStringLiteral("CameraRetry"));
    m_retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), 16, ColorRole::cameraText));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);

    // The feedback banner.
    auto *banner = new FeedbackBanner(this);
    // Held as a plain QWidget because the header does not know FeedbackBanner. setState casts it
    // back, so nothing but a FeedbackBanner may be stored here.
    m_banner = banner;
    auto *bannerRow = new QHBoxLayout(m_banner);
    // The margins count from the widget's edge, of which 4 px belong to the glow: the content sits
    // 14 px inside the pill's sides and 6 px inside its top and bottom.
    bannerRow->setContentsMargins(18, 10, 18, 10);
    bannerRow->setSpacing(8);
    m_bannerIcon = MaterialIcons::label(QStringLiteral("info"), 18, m_banner);
    m_bannerIcon->setObjectName(QStringLiteral("CameraBannerIcon"));
    bannerRow->addWidget(m_bannerIcon);
    m_bannerText = plainLabel(
        QString(),
        {.font = TextRole::label, .objectName = QStringLiteral("CameraBannerText"), .wrap = false, .parent = m_banner});
    bannerRow->addWidget(m_bannerText);
    m_banner->hide();

    // The veil while a capture runs.
    m_veil = new CaptureVeil(this);
    auto *veilColumn = new QVBoxLayout(m_veil);
    veilColumn->setAlignment(Qt::AlignCenter);
    veilColumn->setSpacing(12);
    auto *veilSpinner = new CircularProgressIndicator(m_veil);
    veilSpinner->setColorRole(ColorRole::cameraGreen);
    veilSpinner->setStrokeWidth(3);
    veilSpinner->setFixedSize(32, 32);
    veilColumn->addWidget(veilSpinner, 0, Qt::AlignHCenter);
    auto *veilText = plainLabel(
        QStringLiteral("Saving high-quality snapshot..."),
        {.font = TextRole::label, .objectName = QStringLiteral("CameraVeilText"), .wrap = false, .parent = m_veil});
    veilColumn->addWidget(veilText, 0, Qt::AlignHCenter);
    m_veil->hide();
}

// Takes the whole state at once. Without a frame the last picture stays on screen, while the
// banner and the face box disappear, since both need a frame.
void CameraPreview::setState(const std::optional<CameraFrameResult> &frame, bool isLoading,
                             const std::optional<QString> &errorMessage, bool isCapturing, ColorRole statusColor,
                             const QString &statusIcon)
{
    m_frame = frame;
    m_color = statusColor;
    // A new image replaces the old one only once it decoded.
    if (frame && frame->imageBytes && !frame->imageBytes->isEmpty()) {
        // Comparing the bytes saves a decode when the same frame comes again. After a failed
        // decode m_imageBytes still holds the older bytes, so a repeated undecodable frame is
        // tried again.
        if (*frame->imageBytes != m_imageBytes) {
            QImage decoded;
            if (decoded.loadFromData(*frame->imageBytes)) {
                // Picture and bytes change together; otherwise the comparison above would skip a
                // picture that is not the one shown.
                m_image = decoded;
                m_imageBytes = *frame->imageBytes;
            }
        }
    } else if (frame) {
        // A frame without an image shows none.
        m_image = QImage();
        m_imageBytes.clear();
    }
    // Only the picture decides about the placeholder: while one is held, loading and error texts
    // are set but stay hidden.
    const bool noImage = m_image.isNull();
    m_placeholder->setVisible(noImage);
    m_loadingSpinner->setVisible(noImage && isLoading);
    m_noFeedIcon->setVisible(noImage && !isLoading);
    m_retry->setVisible(noImage && !isLoading);
    if (isLoading)
        m_placeholderText->setText(QStringLiteral("Initializing camera & face model..."));
    else
        m_placeholderText->setText(errorMessage.value_or(QStringLiteral("No camera feed available")));

    m_banner->setVisible(frame.has_value());
    if (frame) {
        static_cast<FeedbackBanner *>(m_banner)->role = statusColor;
        m_bannerIcon->setText(statusIcon);
        m_bannerText->setText(frame->feedbackText);
        AppStyleSheet::setStyleProperty(m_bannerIcon, "tone", toneOf(statusColor));
        AppStyleSheet::setStyleProperty(m_bannerText, "tone", toneOf(statusColor));
    }
    m_veil->setVisible(isCapturing);
    // The banner's size hint depends on the text just set, so the children are placed again;
    // otherwise a longer text would keep the old width until the next resize.
    place();
    update();
}

bool CameraPreview::showsPlaceholder() const
{
    // isHidden reads the child's own flag, so the answer also holds while the preview itself is
    // not on screen, where isVisible would be false. showsBanner and showsVeil rely on the same.
    return !m_placeholder->isHidden();
}

QString CameraPreview::placeholderText() const
{
    return m_placeholderText->text();
}

bool CameraPreview::showsBanner() const
{
    return !m_banner->isHidden();
}

QString CameraPreview::bannerText() const
{
    return m_bannerText->text();
}

bool CameraPreview::showsVeil() const
{
    return !m_veil->isHidden();
}

QRectF CameraPreview::imageRect() const
{
    // The image fitted inside the area, centred; the whole area without one.
    if (m_image.isNull())
        return QRectF(rect());
    // A 1280×720 picture in a 632×474 area becomes 632×355.5 and starts at y = 59.25, leaving
    // equal bars above and below.
    QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

std::optional<CameraFraming::FaceBox> CameraPreview::faceBox() const
{
    // The tests on width and height ask whether the optional values are present, not whether they
    // are above zero.
    if (!m_frame || !m_frame->faceMetrics || !m_frame->width || !m_frame->height)
        return std::nullopt;
    // The box follows the picture where it lies inside the area.
    const QRectF area = imageRect();
    auto box = CameraFraming::faceBox(m_frame->faceMetrics->bbox, *m_frame->width, *m_frame->height, area.size(),
                                      m_frame->canCapture);
    if (!box)
        return std::nullopt;
    // The box was computed from the picture's size alone, so it counts from the picture's corner.
    // The shift brings rectangle and arms to preview coordinates, 59.25 px down for a 1280×720
    // picture in 632×474.
    box->rect.translate(area.topLeft());
    for (QLineF &arm : box->arms)
        arm.translate(area.topLeft());
    return box;
}

// Positions the children by hand, as the preview itself has no layout. It has to run after a
// resize and after each change of the banner's text.
void CameraPreview::place()
{
    m_placeholder->setGeometry(rect().adjusted(16, 16, -16, -16));
    m_veil->setGeometry(rect());
    const QSize hint = m_banner->sizeHint();
    // Leaves at least 16 px on both sides: in a preview 632 px wide the banner gets 600 px at
    // most, however long its text.
    const int bannerWidth = std::min(hint.width(), width() - 32);
    m_banner->setGeometry((width() - bannerWidth) / 2, height() - 16 - hint.height(), bannerWidth, hint.height());
}

void CameraPreview::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(clip, themeColor(ColorRole::cameraGround));
    // Cuts the picture and the face box at the rounded corners. The ground filled before stays
    // visible as bars where the picture does not reach.
    painter.setClipPath(clip);
    if (!m_image.isNull())
        painter.drawImage(imageRect(), m_image);
    if (const auto box = faceBox()) {
        QColor outline = themeColor(m_color);
        outline.setAlphaF(float(box->outlineOpacity));
        painter.setPen(QPen(outline, CameraFraming::FaceBox::outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box->rect, CameraFraming::FaceBox::cornerRadius, CameraFraming::FaceBox::cornerRadius);
        // The arms go over the outline and keep the status colour's own opacity instead of
        // outlineOpacity.
        QPen arms(themeColor(m_color), CameraFraming::FaceBox::armWidth);
        arms.setCapStyle(Qt::RoundCap);
        painter.setPen(arms);
        for (const QLineF &arm : box->arms)
            painter.drawLine(arm);
    }
}
