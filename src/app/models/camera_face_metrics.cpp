/*
 * Reads the face box as integers and checks six further numbers for their type without keeping
 * them.
 */
#include "models/camera_face_metrics.h"

#include "models/json_conversions.h"
#include "models/record_read_error.h"

CameraFaceMetrics CameraFaceMetrics::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    CameraFaceMetrics metrics;
    if (const auto box = reader.array(QStringLiteral("bbox"))) {
        for (const QJsonValue &value : *box) {
            // JSON null is not a number either: [10, null] appends 10, then throws, and the partly
            // filled metrics are discarded. This happens before the six keys below are read.
            if (!value.isDouble())
                throw RecordReadError::wrongType("CameraFaceMetrics", QStringLiteral("bbox"));
            metrics.bbox.append(JsonConversions::truncateToInt(value.toDouble()));
        }
    }
    for (const char *key : {"score", "area_ratio", "offset_x", "offset_y", "width", "height"})
        reader.number(QLatin1String(key));
    JsonConversions::requireOk(reader, "CameraFaceMetrics");
    return metrics;
}
