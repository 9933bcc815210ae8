// The composer panel at the bottom of the work area.
#include "widgets/composer/prompt_input_bar.h"

#include "widgets/composer/composer_actions.h"

PromptInputBar::PromptInputBar(ApiService *apiService, ComposerState::StudioTab studioTab,
                               std::function<void(PromptSubmission)> onSubmit, QWidget *parent)
    : QWidget(parent)
    , onSubmit(std::move(onSubmit))
    , m_state(new ComposerState(apiService, studioTab, nullptr, this))
{
    setObjectName(QStringLiteral("promptInputBar"));
    m_actions = new ComposerActions(m_state, apiService, this);
    m_actions->onSubmit = [this](PromptSubmission submission) {
        if (this->onSubmit)
            this->onSubmit(std::move(submission));
    };
}

PromptInputBar::~PromptInputBar() = default;

void PromptInputBar::setStudioTab(const ComposerState::StudioTab &studioTab)
{
    m_state->setStudioTab(studioTab);
}
