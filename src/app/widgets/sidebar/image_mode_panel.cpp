// The side panel's page for image mode: the image models, the template categories and the image templates.
#include "widgets/sidebar/image_mode_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/image_template_catalog.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_template_card.h"
#include "widgets/sidebar/template_panel_cards.h"

const QList<SidebarModelCardRecord> &ImageModePanel::imageModelCards()
{
    static const QList<SidebarModelCardRecord> cards{
        {"Qwen-Image 2.1", "Qwen-Image 2.1", "New 7B DiT",
         "Unified 7B single-stream DiT for generation & editing with native 2K and transparent RGBA", "Up to 2048px",
         "Fast (~8s)"},
        {"FLUX.1 Kontext [dev]", "FLUX.1 Kontext [dev]", "Flagship 12B",
         "State-of-the-art flow transformer with contextual conditioning & precise typography", "Up to 2048px",
         "Quality (~20s)"},
        {"Z-Image Turbo", "Z-Image Turbo", "8-Step RF",
         "Ultra-fast distilled Rectified Flow delivering photorealism in sub-second inference", "1024x1024",
         "Fast (~4s)"},
        {"SDXL Base 1.0", "SDXL Base 1.0", "SDXL Base",
         "Classic high-dynamic-range open diffusion base model with wide LoRA compatibility", "1024x1024",
         "Standard (~12s)"},
        {"FASHN VTON 1.5", "FASHN VTON 1.5", "Virtual Try-On",
         "Virtual try-on replacing outfits & garments while maintaining exact pose & identity", "High-Res VTON",
         "Specialized (~18s)"},
    };
    return cards;
}

ImageModePanel::ImageModePanel(std::function<void()> onCreateNewImageProject,
    std::function<void(QString)> onImageModelSelected,
    std::function<void(ImageTemplate)> onImageTemplateSelected,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewImageProject(std::move(onCreateNewImageProject))
    , onImageModelSelected(std::move(onImageModelSelected))
    , onImageTemplateSelected(std::move(onImageTemplateSelected))
{
    setObjectName(QStringLiteral("ImageModePanel"));
    build();
    m_availability.followChanges(this, &ImageModePanel::updateCards);
}

ImageModePanel::~ImageModePanel() = default;

void ImageModePanel::build()
{
    using namespace ModePanelParts;
    // A page opened now sees the disk as it is now, not as an earlier page saw it.
    m_availability.refresh();
    QVBoxLayout *column = scrollingColumn(this);
    column->addWidget(pageHeader(QStringLiteral("photo_library"), QStringLiteral("Image Studio & Art"),
                                 QStringLiteral("State-of-the-art text-to-image & neural editing")));
    m_newProject = ModePanelParts::newProjectButton(QStringLiteral("add_photo_alternate"), QStringLiteral("New Image Project"), [this] {
        if (onCreateNewImageProject)
            onCreateNewImageProject();
    });
    column->addWidget(m_newProject);

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Image Models")));
    column->addWidget(mutedLine(QStringLiteral("Select an AI image model to activate for generation:")));
    for (const SidebarModelCardRecord &record : imageModelCards()) {
        SidebarModelCard::Content content{record.id, record.name, record.tag, record.desc, record.resolution,
                                          record.speed, record.id, record.name, false};
        addModelCard(column, m_modelCards, SidebarModelCard::Kind::image, content, [this](int index) { tapModel(index); });
    }

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Curated Image Templates")));
    column->addWidget(mutedLine(QStringLiteral("Tap any template to populate prompt container with all required settings.")));
    m_chips = new CategoryChipRow(imageTemplateCategories(), _selectedImageCategory,
                                  [this](const QString &label) { selectCategory(label); });
    column->addWidget(m_chips);
    for (const ImageTemplate &template_ : imageTemplateCatalog()) {
        auto *card = new SidebarTemplateCard(template_, [this, template_] { tapTemplate(template_); });
        m_templateCards.append(card);
        column->addWidget(card);
    }

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Image Prompting Pro Tips")));
    column->addWidget(tipBox({
        {QStringLiteral("Aspect Ratios:"),
         QStringLiteral("Use 1:1 for square avatars/social, 16:9 for cinematic landscapes, or 9:16 for posters/stories.")},
        {QStringLiteral("Virtual Try-On:"),
         QStringLiteral("When using FASHN VTON 1.5, provide reference images for both the person and clothing.")},
        {QStringLiteral("Lighting Detail:"),
         QStringLiteral("Name the light in quotes, such as \"volumetric rim lighting\", \"Octane render, 8k\" or "
                        "\"soft diffusion\", for peak realism.")},
    }));
    column->addStretch(1);
    updateCards();
}

void ImageModePanel::refresh()
{
    m_availability.refresh();
    updateCards();
}

void ImageModePanel::updateCards()
{
    TemplatePanelCards::update(m_availability, m_modelCards, m_templateCards, _selectedImageModel,
                               _selectedImageTemplateId, _selectedImageCategory);
}

QList<SidebarTemplateCard *> ImageModePanel::shownTemplateCards() const
{
    return TemplatePanelCards::shown(m_templateCards);
}

void ImageModePanel::tapModel(int index)
{
    const std::optional<QString> id = TemplatePanelCards::modelOfTap(m_modelCards.value(index), this);
    if (!id)
        return;
    _selectedImageModel = *id;
    updateCards();
    if (onImageModelSelected)
        onImageModelSelected(*id);
}

void ImageModePanel::tapTemplate(const ImageTemplate &template_)
{
    if (!TemplatePanelCards::templateUsable(m_availability, template_.modelName, this))
        return;
    _selectedImageTemplateId = template_.id;
    _selectedImageModel = template_.modelName;
    updateCards();
    if (onImageModelSelected)
        onImageModelSelected(template_.modelName);
    if (onImageTemplateSelected)
        onImageTemplateSelected(template_);
}

void ImageModePanel::selectCategory(const QString &label)
{
    if (label == _selectedImageCategory)
        return;
    _selectedImageCategory = label;
    m_chips->setSelected(label);
    updateCards();
}
