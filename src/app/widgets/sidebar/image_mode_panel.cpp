// The side panel's page for image mode: its texts and the image templates on the shared template page.
#include "widgets/sidebar/image_mode_panel.h"

#include "models/image_template_catalog.h"

namespace {

// Designated initializers have to follow the order in which Texts declares its fields, so a new
// text goes in at its field's place, not at the end. The categories come from the catalog's own
// function, so they are not repeated here.
TemplateModePage::Texts imagePageTexts()
{
    return {
        .headerIcon = QStringLiteral("photo_library"),
        .title = QStringLiteral("Image Studio & Art"),
        .subtitle = QStringLiteral("State-of-the-art text-to-image & neural editing"),
        .newProjectIcon = QStringLiteral("add_photo_alternate"),
        .newProjectText = QStringLiteral("New Image Project"),
        .modelsHeader = QStringLiteral("Image Models"),
        .modelsLine = QStringLiteral("Select an AI image model to activate for generation:"),
        .templatesHeader = QStringLiteral("Curated Image Templates"),
        .templatesLine = QStringLiteral("Tap any template to populate prompt container with all required settings."),
        .categories = imageTemplateCategories(),
        .tipsHeader = QStringLiteral("Image Prompting Pro Tips"),
        .tips =
            {
                {QStringLiteral("Aspect Ratios:"),
                 QStringLiteral(
                     "Use 1:1 for square avatars/social, 16:9 for cinematic landscapes, or 9:16 for posters/stories.")},
                {QStringLiteral("Virtual Try-On:"),
                 QStringLiteral(
                     "When using FASHN VTON 1.5, provide reference images for both the person and clothing.")},
                {QStringLiteral("Lighting Detail:"),
                 QStringLiteral(
                     "Name the light in quotes, such as \"volumetric rim lighting\", \"Octane render, 8k\" or "
                     "\"soft diffusion\", for peak realism.")},
            },
    };
}

} // namespace

// The first two callbacks are moved into the base class, so the body must not use those
// parameters; the template callback is still needed below and stays here.
ImageModePanel::ImageModePanel(std::function<void()> onCreateNewImageProject,
                               std::function<void(QString)> onImageModelSelected,
                               std::function<void(ImageTemplate)> onImageTemplateSelected, QWidget *parent, Build how)
    : TemplateModePage(ModelCardPage::image, std::move(onCreateNewImageProject), std::move(onImageModelSelected),
                       parent)
{
    setObjectName(QStringLiteral("ImageModePanel"));
    QList<TemplateChoice> templates;
    // The callback is passed without std::move because each template needs it: moving it for the
    // first could leave the second with an empty one. Appending keeps the catalog's order.
    for (const ImageTemplate &template_ : imageTemplateCatalog())
        templates.append(choiceOf(template_, onImageTemplateSelected));
    build(imagePageTexts(), templates);
    // Comes last because Build::now runs the parts queued so far, and one added afterwards would
    // wait for another buildMore. With Build::inParts this call runs nothing.
    finishConstruction(how);
}
