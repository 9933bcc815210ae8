// The side panel's page for image mode: the image models, the template categories and the image templates.
#include "widgets/sidebar/image_mode_panel.h"

ImageModePanel::ImageModePanel(std::function<void()> onCreateNewImageProject,
    std::function<void(QString)> onImageModelSelected,
    std::function<void(ImageTemplate)> onImageTemplateSelected,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewImageProject(std::move(onCreateNewImageProject))
    , onImageModelSelected(std::move(onImageModelSelected))
    , onImageTemplateSelected(std::move(onImageTemplateSelected))
{
}

ImageModePanel::~ImageModePanel() = default;

void ImageModePanel::refresh() {}
