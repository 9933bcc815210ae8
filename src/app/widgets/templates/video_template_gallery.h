#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/video_template.h"
#include "widgets/templates/template_gallery_page.h"

class QPushButton;

// The video template page of the workspace: a searchable grid of the built-in video
// templates, filtered by category chips, each drawn as a wide card with its artwork,
// settings, prompt preview and two actions. It keeps only its search text and chip;
// every action goes back through the callbacks.
class VideoTemplateGallery : public TemplateGalleryPage
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 540;

    VideoTemplateGallery(std::function<void(const VideoTemplate &)> onUseTemplate,
                         std::function<void(const VideoTemplate &)> onStartProjectWithTemplate,
                         std::function<void()> onNewProject, std::function<void()> onBackToCreations,
                         std::function<void()> onBlankCanvas, int creationsCount, bool isDark,
                         QWidget *parent = nullptr);

    std::function<void(const VideoTemplate &)> onUseTemplate;
    std::function<void(const VideoTemplate &)> onStartProjectWithTemplate;
    std::function<void()> onBlankCanvas;

    QList<VideoTemplate> _filteredTemplates() const;

    // 3 from 1350, 2 from 820, else 1.
    static int columnsForWidth(int width);

    QPushButton *blankCanvasButton() const { return m_blank; }
    QPushButton *creationsButton() const { return creationsBackButton(); }

protected:
    int refreshShown() override;
    QWidget *cardAt(int index, QWidget *parent) override;

private:
    QList<VideoTemplate> m_shown;
    QPushButton *m_blank = nullptr;
};
