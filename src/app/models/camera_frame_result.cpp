/*
 * Turns one JSON reply into a frame record. The top-level keys are read first through one
 * JsonReader, which remembers a type error instead of throwing, and a single check then decides
 * whether the record stands.
 */
#include "models/camera_frame_result.h"

#include "models/json_conversions.h"

CameraFrameResult CameraFrameResult::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    CameraFrameResult frame;
    frame.success = reader.booleanOr(QStringLiteral("success"), false);
    if (const auto base64 = reader.string(QStringLiteral("image_base64")))
        frame.imageBytes = decodeBase64(*base64);
    frame.width = truncatedInt(reader, QStringLiteral("width"));
    frame.height = truncatedInt(reader, QStringLiteral("height"));
    frame.feedbackCode = reader.stringOr(QStringLiteral("feedback_code"), QStringLiteral("unknown"));
    frame.feedbackText = reader.stringOr(QStringLiteral("feedback_text"));
    frame.canCapture = reader.booleanOr(QStringLiteral("can_capture"), false);
    // The result is dropped: the call is made only so that a value of another type fails the
    // reader.
    reader.number(QStringLiteral("faces_count"));
    const auto metrics = reader.object(QStringLiteral("face_metrics"));
    frame.error = reader.string(QStringLiteral("error"));
    // Comes before the nested parse, so a wrong type at this level is reported under this record's
    // name.
    requireOk(reader, "CameraFrameResult");
    if (metrics)
        frame.faceMetrics = CameraFaceMetrics::fromJson(*metrics);
    return frame;
}
