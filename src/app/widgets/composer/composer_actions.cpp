// The composer's pickers, dialogs and submits.
#include "widgets/composer/composer_actions.h"

#include <QWidget>

#include "services/engine/api_service.h"
#include "services/workspace/composer_state.h"

ComposerActions::ComposerActions(ComposerState *state, ApiService *apiService, QWidget *context)
    : QObject(context)
    , m_state(state)
    , m_apiService(apiService)
    , m_context(context)
{
}

ComposerActions::~ComposerActions() = default;

QCoro::Task<void> ComposerActions::_submit() { co_return; }
QCoro::Task<void> ComposerActions::_submitEnhancer() { co_return; }
QCoro::Task<void> ComposerActions::_pickReferenceImage() { co_return; }
QCoro::Task<void> ComposerActions::_pickEndImage() { co_return; }
QCoro::Task<void> ComposerActions::_pickGarmentImage() { co_return; }
QCoro::Task<void> ComposerActions::_pickTemplateVideo() { co_return; }
QCoro::Task<void> ComposerActions::_pickReferenceAudio() { co_return; }
QCoro::Task<void> ComposerActions::_openCameraCapture() { co_return; }
void ComposerActions::openLoraManager() {}
