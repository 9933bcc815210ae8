#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include <QCoro/QCoroTask>

#include "services/workspace/prompt_submission.h"

class ApiService;
class ComposerState;
class QWidget;

// The composer's actions that need the desktop: the file pickers (through the host's
// file-picker channel), the webcam capture, the adapter dialog and the two submits with
// their checks. The controls call these; the rules live in ComposerState. `context`
// (the composer) places toasts and dialogs; a result that arrives after it went away
// is dropped.
class ComposerActions : public QObject
{
    Q_OBJECT
public:
    ComposerActions(ComposerState *state, ApiService *apiService, QWidget *context);
    ~ComposerActions() override;

    // Called with the submission; the composer then clears its texts and attachments.
    std::function<void(PromptSubmission)> onSubmit;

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

private:
    QPointer<ComposerState> m_state;
    QPointer<ApiService> m_apiService;
    QPointer<QWidget> m_context;
};
