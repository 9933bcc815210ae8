#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/camera_capture_result.h"
#include "services/workspace/composer_submit.h"
#include "services/workspace/video_first_frame.h"

class ApiService;
class ComposerState;
class QWidget;

// The composer's actions that need the desktop: the file pickers (through the host's
// file-picker channel), the webcam capture, the adapter dialog and the notices of the
// two submits' checks. The controls call these; the rules live in ComposerState, which
// also emits a submission that passed. `context` (the composer) places toasts and
// dialogs; a result that arrives after it went away is dropped.
class ComposerActions : public QObject
{
    Q_OBJECT
public:
    using CameraDialog =
        std::function<QCoro::Task<std::optional<CameraCaptureResult>>(QWidget *context, ApiService *apiService)>;

    struct Options
    {
        // Opens the webcam dialog; CameraCaptureDialog::show by default.
        CameraDialog openCamera;
        // How the driving video's first frame is made.
        VideoFirstFrame::Options firstFrame;
        // How long the failure notices and the webcam notice stay.
        int noticeMs = 4000;
        int webcamNoticeMs = 3000;
        // How long the webcam dialog's own notice shows before the attach notice.
        int captureNoticeMs = 2000;
    };

    ComposerActions(ComposerState *state, ApiService *apiService, QWidget *context);
    ~ComposerActions() override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    QCoro::Task<void> _submit();
    QCoro::Task<void> _submitEnhancer();
    QCoro::Task<void> _pickReferenceImage();
    QCoro::Task<void> _pickEndImage();
    QCoro::Task<void> _pickGarmentImage();
    QCoro::Task<void> _pickTemplateVideo();
    QCoro::Task<void> _pickReferenceAudio();
    QCoro::Task<void> _openCameraCapture();
    // The "LoRA" pill: opens the adapter dialog, not awaited.
    void openLoraManager();

    // The extensions each picker offers.
    static const QStringList &imageExtensions();
    static const QStringList &videoExtensions();
    static const QStringList &audioExtensions();

private:
    enum class Slot { referenceImage, endImage, garment, referenceAudio };
    QCoro::Task<void> pickInto(Slot slot);
    void handle(const ComposerSubmitOutcome &outcome);
    void showFailure(const QString &text);

    QPointer<ComposerState> m_state;
    QPointer<ApiService> m_apiService;
    QPointer<QWidget> m_context;
    Options m_options;
};
