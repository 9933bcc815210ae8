// The image template page: header, search, chips and the lazily built card grid.
#include "widgets/templates/image_template_gallery.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/image_template_catalog.h"
#include "widgets/templates/artwork_header.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/templates/template_grid.h"

namespace {

// The wide card of one image template.
TemplateCard *wideImageTemplateCard(const ImageTemplate &t, std::function<void()> onUse,
                                    std::function<void()> onStartProject, QWidget *parent)
{
    TemplateCard::Content content;
    content.title = t.title;
    content.modelName = t.modelName;
    content.aspectRatio = t.aspectRatio;
    content.steps = t.steps;
    content.cfg = t.cfg;
    content.description = t.description;
    const bool tryOn = t.modelName.contains(QLatin1String("FASHN"));
    content.badgeIcon = tryOn ? QStringLiteral("checkroom") : QStringLiteral("check_circle");
    content.badgeTone = tryOn ? QStringLiteral("amber") : QStringLiteral("emerald");
    content.badgeText = t.attachmentBadgeLabel();
    content.prompt = t.prompt;
    content.tags = t.tags;
    return new TemplateCard(new ArtworkHeader(t), content, std::move(onUse), std::move(onStartProject), parent);
}

} // namespace

ImageTemplateGallery::ImageTemplateGallery(std::function<void(const ImageTemplate &)> onUseTemplate_,
                                           std::function<void(const ImageTemplate &)> onStartProjectWithTemplate_,
                                           std::function<void()> onNewProject_,
                                           std::function<void()> onBackToCreations_, int creationsCount,
                                           bool isDark, QWidget *parent)
    : QWidget(parent), onUseTemplate(std::move(onUseTemplate_)),
      onStartProjectWithTemplate(std::move(onStartProjectWithTemplate_)), onNewProject(std::move(onNewProject_)),
      onBackToCreations(std::move(onBackToCreations_)), m_creationsCount(creationsCount), m_isDark(isDark)
{
    setObjectName(QStringLiteral("ImageTemplateGallery"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(14);

    m_header = new TemplateGalleryHeader(
        QStringLiteral("auto_awesome"), QStringLiteral("Image Templates Studio"),
        QStringLiteral("Explore curated high-fidelity prompts across FLUX.1, Z-Image Turbo, SDXL, and Virtual Try-On."),
        this);
    if (m_creationsCount > 0) {
        m_back = m_header->addButton(QStringLiteral("history"),
                                     QStringLiteral("Back to Creations (%1)").arg(m_creationsCount), false);
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (onBackToCreations)
                onBackToCreations();
        });
    }
    m_newProject = m_header->addButton(QStringLiteral("add"), QStringLiteral("+ New Image Project"), true);
    connect(m_newProject, &QPushButton::clicked, this, [this] {
        if (onNewProject)
            onNewProject();
    });
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(24, 0, 24, 0);
    headerRow->addWidget(m_header);
    column->addLayout(headerRow);

    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(24, 0, 24, 0);
    filters->setSpacing(14);
    m_search = new TemplateSearchField(QStringLiteral("Search templates by style, subject, lighting, or keywords..."),
                                       this);
    m_chips = new TemplateChipStrip(imageTemplateCategories(), m_selectedCategory, this);
    filters->addWidget(m_search, 2);
    filters->addWidget(m_chips, 4);
    column->addLayout(filters);

    m_body = new QStackedLayout;
    m_grid = new TemplateGrid(cardHeight, &ImageTemplateGallery::columnsForWidth, this);
    m_empty = new TemplateEmptyResult(this);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_empty);
    column->addLayout(m_body, 1);

    m_search->onQueryChanged = [this](const QString &query) {
        m_searchQuery = query;
        rebuild();
    };
    m_chips->onChipPressed = [this](const QString &label) {
        if (label == m_selectedCategory)
            return;
        m_selectedCategory = label;
        m_chips->setSelected(label);
        rebuild();
    };
    rebuild();
}

QList<ImageTemplate> ImageTemplateGallery::_filteredTemplates() const
{
    return filterImageTemplates(imageTemplateCatalog(), m_selectedCategory, m_searchQuery);
}

int ImageTemplateGallery::columnsForWidth(int width)
{
    if (width > 1400)
        return 4;
    if (width > 1050)
        return 3;
    if (width > 680)
        return 2;
    return 1;
}

void ImageTemplateGallery::rebuild()
{
    m_shown = _filteredTemplates();
    if (m_shown.isEmpty()) {
        m_empty->setQuery(m_searchQuery);
        m_body->setCurrentWidget(m_empty);
        m_grid->setCards(0, {});
        return;
    }
    m_body->setCurrentWidget(m_grid);
    m_grid->setCards(int(m_shown.size()), [this](int index, QWidget *parent) -> QWidget * {
        const ImageTemplate t = m_shown.at(index);
        return wideImageTemplateCard(
            t,
            [this, t] {
                if (onUseTemplate)
                    onUseTemplate(t);
            },
            [this, t] {
                if (onStartProjectWithTemplate)
                    onStartProjectWithTemplate(t);
            },
            parent);
    });
}
