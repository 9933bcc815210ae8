/*
 * Builds a capture record from the engine's answer in two stages: first the top-level keys, then
 * the nested face metrics. A type error in either stage leaves by exception, so a caller never
 * gets a partly read record.
 */
#include "models/camera_capture_result.h"

#include "models/camera_face_metrics.h"
#include "models/json_conversions.h"

CameraCaptureResult CameraCaptureResult::fromJson(const QJsonObject &json)
{
    using namespace JsonConversions;
    JsonReader reader(json);
    CameraCaptureResult capture;
    capture.success = reader.booleanOr(QStringLiteral("success"), false);
    capture.fileName = reader.stringOr(QStringLiteral("file_name"));
    capture.feedbackText = reader.stringOr(QStringLiteral("feedback_text"));
    capture.imageBase64 = reader.string(QStringLiteral("image_base64"));
    // An absent image leaves both fields none, while text that does not decode still stays in
    // imageBase64.
    if (capture.imageBase64)
        capture.imageBytes = decodeBase64(*capture.imageBase64);
    reader.string(QStringLiteral("file_path"));
    reader.string(QStringLiteral("timestamp"));
    reader.number(QStringLiteral("width"));
    reader.number(QStringLiteral("height"));
    reader.string(QStringLiteral("feedback_code"));
    reader.boolean(QStringLiteral("can_capture"));
    const auto metrics = reader.object(QStringLiteral("face_metrics"));
    reader.string(QStringLiteral("error"));
    // Comes before the nested check, so a wrong top-level type is reported ahead of one inside the
    // metrics.
    requireOk(reader, "CameraCaptureResult");
    if (metrics)
        CameraFaceMetrics::fromJson(*metrics); // checked for its types, not kept
    return capture;
}
