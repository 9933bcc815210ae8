// The webcam dialog's 4:3 preview: the last frame, the face box, the feedback banner and the capture veil.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include "models/camera_frame_result.h"
#include "services/engine/camera_framing.h"
#include "theme/color_roles.h"

class CircularProgressIndicator;
class QLabel;
class QPushButton;

class CameraPreview : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreview(QWidget *parent = nullptr);

    // The frame and the dialog's state, drawn in layers. A frame whose image cannot be
    // decoded keeps the previous image on screen.
    void setState(const std::optional<CameraFrameResult> &frame, bool isLoading,
                  const std::optional<QString> &errorMessage, bool isCapturing, ColorRole statusColor,
                  const QString &statusIcon);

    // What shows, for tests.
    bool hasImage() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }
    bool showsPlaceholder() const;
    QString placeholderText() const;
    bool showsBanner() const;
    QString bannerText() const;
    bool showsVeil() const;
    // The face box as drawn now, in preview coordinates; none when none is drawn.
    std::optional<CameraFraming::FaceBox> faceBox() const;
    ColorRole statusColor() const { return m_color; }
    QPushButton *retryButton() const { return m_retry; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override { return {632, 474}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF imageRect() const;
    void place();

    std::optional<CameraFrameResult> m_frame;
    QImage m_image;
    QByteArray m_imageBytes; // what m_image was decoded from
    ColorRole m_color = ColorRole::cameraRed;
    QWidget *m_placeholder = nullptr;
    CircularProgressIndicator *m_loadingSpinner = nullptr;
    QLabel *m_noFeedIcon = nullptr;
    QLabel *m_placeholderText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_veil = nullptr;
};
