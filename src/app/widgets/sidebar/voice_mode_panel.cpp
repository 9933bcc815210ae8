// The side panel's page for voice mode: the voice models, the personas with their sample preview and the reference recording for cloning.
#include "widgets/sidebar/voice_mode_panel.h"

VoiceModePanel::VoiceModePanel(std::function<void()> onCreateNewVoiceProject,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewVoiceProject(std::move(onCreateNewVoiceProject))
{
}

VoiceModePanel::~VoiceModePanel() = default;

void VoiceModePanel::refresh() {}
