#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "models/video_template.h"
#include "widgets/sidebar/template_mode_page.h"

// The side panel's page for video mode: the video models, the template categories and the
// video templates with their silent previews.
class VideoModePanel : public TemplateModePage
{
    Q_OBJECT
public:
    VideoModePanel(std::function<void()> onCreateNewVideoProject, std::function<void(QString)> onVideoModelSelected,
                   std::function<void(VideoTemplate)> onVideoTemplateSelected, QWidget *parent = nullptr,
                   Build how = Build::now);

    // This page's seven chip labels, "All" first (not the gallery's list).
    static const QStringList &sidebarVideoCategories();
    const QString &selectedVideoModel() const { return selectedModel(); }
};
