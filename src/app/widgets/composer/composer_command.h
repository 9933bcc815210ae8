#pragma once

#include <functional>

class ComposerActions;

// What a composer control asks for: one of the ComposerActions operations.
enum class ComposerCommand {
    submit,
    submitEnhancer,
    pickReferenceImage,
    pickEndImage,
    pickGarmentImage,
    pickTemplateVideo,
    pickReferenceAudio,
    openCameraCapture,
    openLoraManager,
};

// Where the controls send their commands (the composer's actions unless replaced).
using ComposerCommandRunner = std::function<void(ComposerCommand)>;

// Starts the command's operation on `actions` without waiting for it; a failure inside
// it is logged and goes no further. Nothing when `actions` is null.
void runComposerCommand(ComposerActions *actions, ComposerCommand command);

// A runner over `actions`, which may go away before the runner does.
ComposerCommandRunner composerCommandRunner(ComposerActions *actions);
