#pragma once

#include <QString>

#include <functional>

#include "models/image_template.h"
#include "widgets/sidebar/template_mode_page.h"

// The side panel's page for image mode: the image models, the template categories and the image templates.
class ImageModePanel : public TemplateModePage
{
    Q_OBJECT
public:
    ImageModePanel(std::function<void()> onCreateNewImageProject, std::function<void(QString)> onImageModelSelected,
                   std::function<void(ImageTemplate)> onImageTemplateSelected, QWidget *parent = nullptr,
                   Build how = Build::now);

    const QString &selectedImageModel() const { return selectedModel(); }
};
