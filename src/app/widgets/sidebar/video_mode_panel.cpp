// The side panel's page for video mode: the five video models, the template categories and the video templates with their silent previews.
#include "widgets/sidebar/video_mode_panel.h"

VideoModePanel::VideoModePanel(std::function<void()> onCreateNewVideoProject,
    std::function<void(QString)> onVideoModelSelected,
    std::function<void(VideoTemplate)> onVideoTemplateSelected,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewVideoProject(std::move(onCreateNewVideoProject))
    , onVideoModelSelected(std::move(onVideoModelSelected))
    , onVideoTemplateSelected(std::move(onVideoTemplateSelected))
{
}

VideoModePanel::~VideoModePanel() = default;

void VideoModePanel::refresh() {}
