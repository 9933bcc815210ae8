#pragma once

#include <QWidget>

#include <functional>

#include "services/workspace/composer_state.h"
#include "widgets/composer/composer_command.h"

class ApiService;
class ClampedText;
class ComposerActions;
class ComposerAttachmentArea;
class ComposerInputRow;
class ComposerNegativeRow;
class ComposerPillRow;
class ComposerTuningPanel;
class EnhancerPanel;
class FrostedPanel;
class QFrame;

// The composer: a rounded panel at the bottom of the work area with the mode's pills,
// tuning, prompt rows and attachments, or the enhancer panel. It draws its
// ComposerState and forwards the user's actions; the workspace drives it through
// state() (the mode, model and template operations, clearInputs, refreshModels) and
// takes its requests from the state's submitted().
class PromptInputBar : public QWidget
{
    Q_OBJECT
public:
    PromptInputBar(ApiService *apiService, ComposerState::StudioTab studioTab, QWidget *parent = nullptr);
    ~PromptInputBar() override;

    ComposerState *state() const { return m_state; }
    ComposerActions *actions() const { return m_actions; }
    // The side panel's tab changed.
    void setStudioTab(const ComposerState::StudioTab &studioTab);

    // Where the controls send their commands; by default they start the actions'
    // operations without waiting (a failure is logged).
    void setCommandRunner(ComposerCommandRunner run);

    // The parts, for the workspace's focus handling and for tests.
    QFrame *banner() const { return m_banner; }
    ClampedText *bannerText() const { return m_bannerText; }
    ComposerPillRow *pillRow() const { return m_pills; }
    ComposerTuningPanel *tuningPanel() const { return m_tuning; }
    ComposerNegativeRow *negativeRow() const { return m_negative; }
    ComposerAttachmentArea *attachmentArea() const { return m_attachments; }
    ComposerInputRow *inputRow() const { return m_input; }
    EnhancerPanel *enhancerPanel() const { return m_enhancer; }
    QWidget *generationRows() const { return m_rows; }
    FrostedPanel *panel() const { return m_panel; }

private:
    void sync();
    void command(ComposerCommand command);

    ComposerState *m_state = nullptr;
    ComposerActions *m_actions = nullptr;
    ComposerCommandRunner m_run;
    FrostedPanel *m_panel = nullptr;
    QWidget *m_rows = nullptr;
    QFrame *m_banner = nullptr;
    ClampedText *m_bannerText = nullptr;
    ComposerPillRow *m_pills = nullptr;
    ComposerTuningPanel *m_tuning = nullptr;
    ComposerNegativeRow *m_negative = nullptr;
    ComposerAttachmentArea *m_attachments = nullptr;
    ComposerInputRow *m_input = nullptr;
    EnhancerPanel *m_enhancer = nullptr;
};
