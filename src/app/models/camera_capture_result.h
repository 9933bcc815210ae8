#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The outcome of one webcam capture by the engine.
struct CameraCaptureResult
{
    bool success = false;
    QString fileName;
    QString feedbackText;
    std::optional<QString> imageBase64;   // the text as received
    std::optional<QByteArray> imageBytes; // decoded; none when empty or invalid

    // Also checks the types of the answer's other keys ("file_path", "timestamp",
    // "width", "height", "feedback_code", "can_capture", "face_metrics", "error"),
    // which are not kept; a key of the wrong type throws RecordReadError.
    static CameraCaptureResult fromJson(const QJsonObject &json);
};
