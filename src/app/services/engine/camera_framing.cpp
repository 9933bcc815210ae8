// The framing status table and the face box geometry of the webcam dialog.
#include "services/engine/camera_framing.h"

namespace CameraFraming {

// Turns the result of a face check on a webcam frame into what the dialog draws. One part picks a
// tone and an icon from the feedback code; the other scales the face rectangle from frame pixels
// to the preview and adds corner marks. Nothing is stored between calls.
Status statusFor(const QString &feedbackCode, bool canCapture)
{
    if (canCapture || feedbackCode == QLatin1String("good"))
        return {Tone::green, QStringLiteral("check_circle")};
    if (feedbackCode == QLatin1String("off_center"))
        return {Tone::amber, QStringLiteral("pan_tool_alt")};
    if (feedbackCode == QLatin1String("too_far"))
        return {Tone::amber, QStringLiteral("zoom_in")};
    if (feedbackCode == QLatin1String("too_close"))
        return {Tone::amber, QStringLiteral("zoom_out")};
    if (feedbackCode == QLatin1String("low_confidence"))
        return {Tone::amber, QStringLiteral("info")};
    if (feedbackCode == QLatin1String("no_face"))
        return {Tone::slate, QStringLiteral("face_retouching_off")};
    return {Tone::red, QStringLiteral("info")};
}

Status statusFor(const std::optional<CameraFrameResult> &frame)
{
    // An empty code matches no rule, so a missing frame ends in the red default.
    if (!frame)
        return statusFor(QString(), false);
    return statusFor(frame->feedbackCode, frame->canCapture);
}

std::optional<FaceBox> faceBox(const QList<int> &bbox, int frameWidth, int frameHeight, const QSizeF &area,
                               bool canCapture)
{
    // Also keeps the divisions below from dividing by zero.
    if (bbox.size() < 4 || frameWidth <= 0 || frameHeight <= 0)
        return std::nullopt;
    // Each axis has its own scale: a 640 x 480 frame in a 320 x 240 area gives 0.5 for both, so x
    // from 100 to 300 becomes 50 to 150.
    const qreal sx = area.width() / frameWidth;
    const qreal sy = area.height() / frameHeight;
    const qreal left = bbox[0] * sx;
    const qreal top = bbox[1] * sy;
    const qreal right = bbox[2] * sx;
    const qreal bottom = bbox[3] * sy;
    FaceBox box;
    box.rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    box.outlineOpacity = canCapture ? 0.8 : 0.5;
    // Vertical arms use the width too, so both arms of a corner match: a width of 100 gives 15.
    const qreal arm = (right - left) * 0.15;
    box.arms = {
        QLineF(left, top, left + arm, top),         QLineF(left, top, left, top + arm),
        QLineF(right, top, right - arm, top),       QLineF(right, top, right, top + arm),
        QLineF(left, bottom, left + arm, bottom),   QLineF(left, bottom, left, bottom - arm),
        QLineF(right, bottom, right - arm, bottom), QLineF(right, bottom, right, bottom - arm),
    };
    return box;
}

} // namespace CameraFraming
