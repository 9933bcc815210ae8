// Starting the composer's actions from its controls without waiting for them.
#include "widgets/composer/composer_command.h"

#include <QPointer>
#include <QString>

#include <exception>

#include <QCoro/QCoroTask>

#include "services/common/diagnostics.h"
#include "services/net/start_detached.h"
#include "widgets/composer/composer_actions.h"

namespace {

QCoro::Task<void> start(ComposerActions *actions, ComposerCommand command)
{
    switch (command) {
    case ComposerCommand::submit:
        return actions->_submit();
    case ComposerCommand::submitEnhancer:
        return actions->_submitEnhancer();
    case ComposerCommand::pickReferenceImage:
        return actions->_pickReferenceImage();
    case ComposerCommand::pickEndImage:
        return actions->_pickEndImage();
    case ComposerCommand::pickGarmentImage:
        return actions->_pickGarmentImage();
    case ComposerCommand::pickTemplateVideo:
        return actions->_pickTemplateVideo();
    case ComposerCommand::pickReferenceAudio:
        return actions->_pickReferenceAudio();
    case ComposerCommand::openCameraCapture:
        return actions->_openCameraCapture();
    case ComposerCommand::openLoraManager:
        break;
    }
    return []() -> QCoro::Task<void> { co_return; }();
}

} // namespace

void runComposerCommand(ComposerActions *actions, ComposerCommand command)
{
    if (!actions)
        return;
    if (command == ComposerCommand::openLoraManager) {
        actions->openLoraManager(); // opens the dialog and returns
        return;
    }
    try {
        startDetached(start(actions, command), "PromptInputBar", "A composer action");
    } catch (...) {
        Diagnostics::log("PromptInputBar", QStringLiteral("A composer action could not start."));
    }
}

ComposerCommandRunner composerCommandRunner(ComposerActions *actions)
{
    QPointer<ComposerActions> guardedActions(actions);
    return [guardedActions](ComposerCommand command) { runComposerCommand(guardedActions.data(), command); };
}
