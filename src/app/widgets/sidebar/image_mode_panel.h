#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"

// The side panel's page for image mode: the image models, the template categories and the image templates.
class ImageModePanel : public QWidget
{
    Q_OBJECT
public:
    ImageModePanel(std::function<void()> onCreateNewImageProject,
                   std::function<void(QString)> onImageModelSelected,
                   std::function<void(ImageTemplate)> onImageTemplateSelected,
                   QWidget *parent = nullptr);
    ~ImageModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewImageProject;
    std::function<void(QString)> onImageModelSelected;
    std::function<void(ImageTemplate)> onImageTemplateSelected;
};
