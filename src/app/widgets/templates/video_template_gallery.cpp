// The video template page: header, search, chips and the lazily built card grid.
#include "widgets/templates/video_template_gallery.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/video_template_catalog.h"
#include "widgets/templates/silent_video_preview_player.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/templates/video_requirement_badge.h"

namespace {

// The wide card of one video template, its header the template's silent preview.
TemplateCard *wideVideoTemplateCard(const VideoTemplate &t, std::function<void()> onUse,
                                    std::function<void()> onStartProject, QWidget *parent)
{
    // The badge fields are filled after the shared content, so they replace whatever
    // templateCardContent() put there.
    TemplateCard::Content content = templateCardContent(t);
    const VideoRequirementBadge badge = videoRequirementBadge(t);
    content.badgeIcon = badge.icon;
    content.badgeText = badge.text;
    content.badgeTone = badge.amber ? QStringLiteral("amber") : QStringLiteral("emerald");
    auto *preview = new SilentVideoPreviewPlayer(t, 16.0 / 9.0, PreviewCornerRadii::top(11));
    return new TemplateCard(preview, content, std::move(onUse), std::move(onStartProject), parent);
}

} // namespace

// The base page takes the new-project and back callbacks; the other three are kept here. They are
// public members, so they can be replaced after construction.
VideoTemplateGallery::VideoTemplateGallery(std::function<void(const VideoTemplate &)> onUseTemplate_,
                                           std::function<void(const VideoTemplate &)> onStartProjectWithTemplate_,
                                           std::function<void()> onNewProject_,
                                           std::function<void()> onBackToCreations_,
                                           std::function<void()> onBlankCanvas_, int creationsCount, bool isDark,
                                           QWidget *parent)
    : TemplateGalleryPage(QStringLiteral("VideoTemplateGallery"), std::move(onNewProject_),
                          std::move(onBackToCreations_), creationsCount, isDark, parent),
      onUseTemplate(std::move(onUseTemplate_)), onStartProjectWithTemplate(std::move(onStartProjectWithTemplate_)),
      onBlankCanvas(std::move(onBlankCanvas_))
{
    column()->setSpacing(12);
    addHeader(QStringLiteral("movie"), QStringLiteral("Video Templates Studio"),
              QStringLiteral("Explore multi-frame cinematic motion prompts with muted silent previews and camera "
                             "choreography in wide grid format."));
    m_blank = header()->addButton(QStringLiteral("notes"), QStringLiteral("Blank Canvas"), false);
    // The callback is looked up at the click, not copied, so a later replacement takes effect.
    // Calling an empty std::function would throw, hence the test.
    connect(m_blank, &QPushButton::clicked, this, [this] {
        if (onBlankCanvas)
            onBlankCanvas();
    });
    addCreationsButton(QStringLiteral("track_changes"), QStringLiteral("Creations Feed (%1)"));
    addNewProjectButton(QStringLiteral("+ New Video Project"));

    makeFilters(QStringLiteral("Search templates by camera motion, style, or keywords..."), videoTemplateCategories());
    searchField()->setFixedHeight(36);
    addInsetRow()->addWidget(searchField());
    addInsetRow()->addWidget(chips());

    addBody(cardHeight, &VideoTemplateGallery::columnsForWidth);
    // In this constructor's body virtual calls already reach this class's refreshShown() and
    // cardAt(), and m_shown exists; from the base constructor neither would hold.
    rebuild();
}

// Filters the whole catalogue afresh on each call, by the current chip and search text, and leaves
// m_shown alone.
QList<VideoTemplate> VideoTemplateGallery::_filteredTemplates() const
{
    return filterVideoTemplates(videoTemplateCatalog(), selectedCategory(), searchQuery());
}

// The widest limit is tested first, and each limit belongs to the larger count: 1350 gives 3, 1349
// gives 2, 819 gives 1. With TemplateGrid's insets and gaps, two cards at 820 are (820 - 48 - 18)
// / 2 = 377 wide.
int VideoTemplateGallery::columnsForWidth(int width)
{
    if (width >= 1350)
        return 3;
    if (width >= 820)
        return 2;
    return 1;
}

// Keeps the filtered list as the one that card indices refer to, and returns its length as the
// number of cards.
int VideoTemplateGallery::refreshShown()
{
    m_shown = _filteredTemplates();
    return int(m_shown.size());
}

// `index` must lie within the m_shown of the last refreshShown(). Cards are made lazily, so the
// list has to stay unchanged for as long as indices into it are in use; filtering again here could
// pair an index with another template.
QWidget *VideoTemplateGallery::cardAt(int index, QWidget *parent)
{
    return templateCardWithActions(m_shown.at(index), onUseTemplate, onStartProjectWithTemplate, &wideVideoTemplateCard,
                                   parent);
}
