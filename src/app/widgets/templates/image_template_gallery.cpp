// The image template page: header, search, chips and the lazily built card grid.
#include "widgets/templates/image_template_gallery.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "models/image_template_catalog.h"
#include "widgets/templates/artwork_header.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"

namespace {

// The wide card of one image template.
TemplateCard *wideImageTemplateCard(const ImageTemplate &t, std::function<void()> onUse,
                                    std::function<void()> onStartProject, QWidget *parent)
{
    TemplateCard::Content content = templateCardContent(t);
    // A case-sensitive search within the model name; a match changes only the badge's icon and
    // tone, while its text comes from the template either way.
    const bool tryOn = t.modelName.contains(QLatin1String("FASHN"));
    content.badgeIcon = tryOn ? QStringLiteral("checkroom") : QStringLiteral("check_circle");
    content.badgeTone = tryOn ? QStringLiteral("amber") : QStringLiteral("emerald");
    content.badgeText = t.attachmentBadgeLabel();
    return new TemplateCard(new ArtworkHeader(t), content, std::move(onUse), std::move(onStartProject), parent);
}

} // namespace

// The callbacks for a new project and for going back are handed to the base page; the two that
// take a template stay here for cardAt().
ImageTemplateGallery::ImageTemplateGallery(std::function<void(const ImageTemplate &)> onUseTemplate_,
                                           std::function<void(const ImageTemplate &)> onStartProjectWithTemplate_,
                                           std::function<void()> onNewProject_,
                                           std::function<void()> onBackToCreations_, int creationsCount, bool isDark,
                                           QWidget *parent)
    : TemplateGalleryPage(QStringLiteral("ImageTemplateGallery"), std::move(onNewProject_),
                          std::move(onBackToCreations_), creationsCount, isDark, parent),
      onUseTemplate(std::move(onUseTemplate_)), onStartProjectWithTemplate(std::move(onStartProjectWithTemplate_))
{
    column()->setSpacing(14);
    addHeader(QStringLiteral("auto_awesome"), QStringLiteral("Image Templates Studio"),
              QStringLiteral(
                  "Explore curated high-fidelity prompts across FLUX.1, Z-Image Turbo, SDXL, and Virtual Try-On."));
    addCreationsButton(QStringLiteral("history"), QStringLiteral("Back to Creations (%1)"));
    addNewProjectButton(QStringLiteral("+ New Image Project"));

    makeFilters(QStringLiteral("Search templates by style, subject, lighting, or keywords..."),
                imageTemplateCategories());
    QHBoxLayout *filters = addInsetRow();
    filters->setSpacing(14);
    // The stretch factors share the row 1 to 2 as far as the minimum sizes allow: of 914 pixels,
    // 14 are spacing, about 300 go to the search field and 600 to the chips.
    filters->addWidget(searchField(), 2);
    filters->addWidget(chips(), 4);

    addBody(cardHeight, &ImageTemplateGallery::columnsForWidth);
    // Called from this constructor and not from the base one, during which the overrides of
    // refreshShown() and cardAt() are not yet in effect.
    rebuild();
}

QList<ImageTemplate> ImageTemplateGallery::_filteredTemplates() const
{
    return filterImageTemplates(imageTemplateCatalog(), selectedCategory(), searchQuery());
}

// The limits are exclusive: 1400 still gives three columns and 1401 gives four. The tests must run
// from the widest down, since a wide page passes the lower ones as well.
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

// Stores the filtered list and returns its length, so that count and cards come from the same
// snapshot even if the search text changes in between.
int ImageTemplateGallery::refreshShown()
{
    m_shown = _filteredTemplates();
    return int(m_shown.size());
}

// The index refers to the list stored by the last refreshShown() and must lie below the count it
// returned; at() does not accept an index out of range.
QWidget *ImageTemplateGallery::cardAt(int index, QWidget *parent)
{
    return templateCardWithActions(m_shown.at(index), onUseTemplate, onStartProjectWithTemplate, &wideImageTemplateCard,
                                   parent);
}
