#pragma once

#include <QDialog>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/camera_capture_result.h"

class ApiService;

// The webcam capture dialog: a live frame from the engine every 1500 ms with the face
// box and framing feedback, and a capture button. The camera is released whenever the
// dialog closes.
class CameraCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    CameraCaptureDialog(ApiService *apiService, QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;

    // Opens the dialog modally over `context`; yields the result of a successful
    // capture, or nothing when it was closed without one (or `context` went away).
    static QCoro::Task<std::optional<CameraCaptureResult>> show(QWidget *context,
                                                                ApiService *apiService);
};
