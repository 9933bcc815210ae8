// How the webcam dialog reads a frame: the tone and icon of its framing status and the face box drawn over the preview.
#pragma once

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

#include "models/camera_frame_result.h"

namespace CameraFraming {

// The status colours by meaning; the view maps them to theme roles.
enum class Tone { green, amber, slate, red };

struct Status
{
    Tone tone = Tone::red;
    QString icon; // Material Icons ligature name

    bool operator==(const Status &) const = default;
};

// From the last frame's feedback code and capture flag (an empty code and false without
// a frame); the first rule that matches wins, and a capturable frame is always green.
Status statusFor(const QString &feedbackCode, bool canCapture);
Status statusFor(const std::optional<CameraFrameResult> &frame);

// The face box in preview coordinates: its rounded outline and the eight corner arms.
struct FaceBox
{
    QRectF rect;
    std::array<QLineF, 8> arms; // at each corner: the horizontal arm, then the vertical one
    qreal outlineOpacity = 0.5;

    static constexpr qreal cornerRadius = 8.0;
    static constexpr qreal outlineWidth = 1.5;
    static constexpr qreal armWidth = 3.0;
};

// The first four numbers of `bbox` (left, top, right, bottom in frame pixels) scaled
// into an area of `area`; none unless there are four numbers and the frame has a size.
// The arms are 15 % of the box's width long and point along its edges.
std::optional<FaceBox> faceBox(const QList<int> &bbox, int frameWidth, int frameHeight, const QSizeF &area,
                               bool canCapture);

} // namespace CameraFraming
