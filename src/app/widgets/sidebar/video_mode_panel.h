#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"

// The side panel's page for video mode: the five video models, the template categories and the video templates with their silent previews.
class VideoModePanel : public QWidget
{
    Q_OBJECT
public:
    VideoModePanel(std::function<void()> onCreateNewVideoProject,
                   std::function<void(QString)> onVideoModelSelected,
                   std::function<void(VideoTemplate)> onVideoTemplateSelected,
                   QWidget *parent = nullptr);
    ~VideoModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewVideoProject;
    std::function<void(QString)> onVideoModelSelected;
    std::function<void(VideoTemplate)> onVideoTemplateSelected;
};
