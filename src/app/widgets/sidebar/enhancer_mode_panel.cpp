// The side panel's page for enhancer mode: the upscalers, the factor chips and the face-restoration switch.
#include "widgets/sidebar/enhancer_mode_panel.h"

EnhancerModePanel::EnhancerModePanel(std::function<void()> onCreateNewEnhanceProject,
    std::function<void(QString)> onEnhancerModelSelected,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewEnhanceProject(std::move(onCreateNewEnhanceProject))
    , onEnhancerModelSelected(std::move(onEnhancerModelSelected))
{
}

EnhancerModePanel::~EnhancerModePanel() = default;

void EnhancerModePanel::refresh() {}
