#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/camera_capture_result.h"
#include "models/camera_frame_result.h"
#include "theme/color_roles.h"
#include "widgets/account/modal_barrier_dialog.h"

class ApiService;
class CameraPreview;
class CircularProgressIndicator;
class QLabel;
class QPushButton;
class QToolButton;

// The webcam capture dialog: a live frame from the engine every 1500 ms with the face
// box and framing feedback, and a capture button. The camera is released whenever the
// dialog closes.
class CameraCaptureDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    CameraCaptureDialog(ApiService *apiService, QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;

    // Opens the dialog modally over `context`; yields the result of a successful
    // capture, or nothing when it was closed without one (or `context` went away).
    static QCoro::Task<std::optional<CameraCaptureResult>> show(QWidget *context, ApiService *apiService);
    using ModalBarrierDialog::show;

    // The frame poll's period (tests shrink it).
    struct Options
    {
        std::chrono::milliseconds pollInterval{1500};
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    // The status colour and icon of the last frame (none: an empty code, no capture).
    static ColorRole _getStatusColor(const std::optional<CameraFrameResult> &frame);
    static QString _getStatusIcon(const std::optional<CameraFrameResult> &frame);

    // One frame request; its answer is dropped when the dialog closed meanwhile.
    QCoro::Task<void> _fetchFrame();
    // The capture button's work: nothing unless the last frame allows a capture and none runs.
    QCoro::Task<void> _handleCapture();

    bool isLoading() const { return _isLoading; }
    bool isCapturing() const { return _isCapturing; }
    const std::optional<CameraFrameResult> &lastFrame() const { return _lastFrame; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    // The capture the dialog closed with, if any.
    const std::optional<CameraCaptureResult> &captureResult() const { return m_result; }

    QToolButton *closeButton() const { return m_close; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *captureButton() const { return m_capture; }
    QPushButton *retryButton() const { return m_retry; }
    CameraPreview *preview() const { return m_preview; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startSession();
    void endSession();
    void refresh();
    void pollTick();

    QPointer<ApiService> _apiService;
    QTimer _pollTimer;
    Options m_options;
    bool _isLoading = true;
    bool _isCapturing = false;
    std::optional<CameraFrameResult> _lastFrame;
    std::optional<QString> _errorMessage;
    std::optional<CameraCaptureResult> m_result;
    QPointer<QWidget> m_context;
    // Each opening is one session: answers of an earlier one are dropped.
    quint64 m_session = 0;
    bool m_open = false;

    QToolButton *m_close = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_capture = nullptr;
    CircularProgressIndicator *m_captureSpinner = nullptr;
    QPushButton *m_retry = nullptr;
    CameraPreview *m_preview = nullptr;
    QWidget *m_liveDot = nullptr;
};
