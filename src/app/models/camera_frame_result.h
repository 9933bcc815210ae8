#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/camera_face_metrics.h"

// One live webcam frame from the engine, with feedback on the face position.
struct CameraFrameResult
{
    bool success = false;
    std::optional<QByteArray> imageBytes;
    std::optional<int> width;
    std::optional<int> height;
    QString feedbackCode = QStringLiteral("unknown");
    QString feedbackText;
    bool canCapture = false;
    std::optional<CameraFaceMetrics> faceMetrics;
    std::optional<QString> error;

    // Invalid or empty "image_base64" gives no image without failing the frame; a key
    // of the wrong type throws RecordReadError.
    static CameraFrameResult fromJson(const QJsonObject &json);
};
