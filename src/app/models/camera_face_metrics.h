#pragma once

#include <QJsonObject>
#include <QList>

// Where the engine found the face in a webcam frame.
struct CameraFaceMetrics
{
    QList<int> bbox; // the face box, each number truncated to an integer

    // "bbox" (array of numbers; absent or null: empty). "score", "area_ratio",
    // "offset_x", "offset_y", "width" and "height" must be numbers when present and
    // are not kept. A value of another type throws RecordReadError.
    static CameraFaceMetrics fromJson(const QJsonObject &json);
};
