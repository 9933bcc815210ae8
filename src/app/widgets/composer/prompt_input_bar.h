#pragma once

#include <QWidget>

#include <functional>

#include "services/workspace/composer_state.h"
#include "services/workspace/prompt_submission.h"

class ApiService;
class ComposerActions;

// The composer: a rounded panel at the bottom of the work area with the mode's pills,
// tuning, prompt rows and attachments, or the enhancer panel. It draws its
// ComposerState and forwards the user's actions; the workspace drives it through
// state() (the mode, model and template operations, clearInputs, refreshModels).
class PromptInputBar : public QWidget
{
    Q_OBJECT
public:
    PromptInputBar(ApiService *apiService, ComposerState::StudioTab studioTab,
                   std::function<void(PromptSubmission)> onSubmit, QWidget *parent = nullptr);
    ~PromptInputBar() override;

    ComposerState *state() const { return m_state; }
    ComposerActions *actions() const { return m_actions; }
    // The side panel's tab changed.
    void setStudioTab(const ComposerState::StudioTab &studioTab);

    std::function<void(PromptSubmission)> onSubmit;

private:
    ComposerState *m_state = nullptr;
    ComposerActions *m_actions = nullptr;
};
