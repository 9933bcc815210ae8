// The video template page: header, search, chips and the lazily built card grid.
#include "widgets/templates/video_template_gallery.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/video_template_catalog.h"
#include "widgets/templates/silent_video_preview_player.h"
#include "widgets/templates/template_card.h"
#include "widgets/templates/template_gallery_chrome.h"
#include "widgets/templates/template_grid.h"
#include "widgets/templates/video_requirement_badge.h"

namespace {

// The wide card of one video template, its header the template's silent preview.
TemplateCard *wideVideoTemplateCard(const VideoTemplate &t, std::function<void()> onUse,
                                    std::function<void()> onStartProject, QWidget *parent)
{
    TemplateCard::Content content;
    content.title = t.title;
    content.modelName = t.modelName;
    content.aspectRatio = t.aspectRatio;
    content.steps = t.steps;
    content.cfg = t.cfg;
    content.description = t.description;
    const VideoRequirementBadge badge = videoRequirementBadge(t);
    content.badgeIcon = badge.icon;
    content.badgeText = badge.text;
    content.badgeTone = badge.amber ? QStringLiteral("amber") : QStringLiteral("emerald");
    content.prompt = t.prompt;
    content.tags = t.tags;
    auto *preview = new SilentVideoPreviewPlayer(t, 16.0 / 9.0, PreviewCornerRadii::top(11));
    return new TemplateCard(preview, content, std::move(onUse), std::move(onStartProject), parent);
}

} // namespace

VideoTemplateGallery::VideoTemplateGallery(std::function<void(const VideoTemplate &)> onUseTemplate_,
                                           std::function<void(const VideoTemplate &)> onStartProjectWithTemplate_,
                                           std::function<void()> onNewProject_,
                                           std::function<void()> onBackToCreations_,
                                           std::function<void()> onBlankCanvas_, int creationsCount, bool isDark,
                                           QWidget *parent)
    : QWidget(parent), onUseTemplate(std::move(onUseTemplate_)),
      onStartProjectWithTemplate(std::move(onStartProjectWithTemplate_)), onNewProject(std::move(onNewProject_)),
      onBackToCreations(std::move(onBackToCreations_)), onBlankCanvas(std::move(onBlankCanvas_)),
      m_creationsCount(creationsCount), m_isDark(isDark), m_chipLabels(videoTemplateCategories())
{
    setObjectName(QStringLiteral("VideoTemplateGallery"));
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(12);

    m_header = new TemplateGalleryHeader(
        QStringLiteral("movie"), QStringLiteral("Video Templates Studio"),
        QStringLiteral("Explore multi-frame cinematic motion prompts with muted silent previews and camera "
                       "choreography in wide grid format."),
        this);
    m_blank = m_header->addButton(QStringLiteral("notes"), QStringLiteral("Blank Canvas"), false);
    connect(m_blank, &QPushButton::clicked, this, [this] {
        if (onBlankCanvas)
            onBlankCanvas();
    });
    if (m_creationsCount > 0) {
        m_back = m_header->addButton(QStringLiteral("track_changes"),
                                     QStringLiteral("Creations Feed (%1)").arg(m_creationsCount), false);
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (onBackToCreations)
                onBackToCreations();
        });
    }
    m_newProject = m_header->addButton(QStringLiteral("add"), QStringLiteral("+ New Video Project"), true);
    connect(m_newProject, &QPushButton::clicked, this, [this] {
        if (onNewProject)
            onNewProject();
    });
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(24, 0, 24, 0);
    headerRow->addWidget(m_header);
    column->addLayout(headerRow);

    m_search = new TemplateSearchField(QStringLiteral("Search templates by camera motion, style, or keywords..."), this);
    m_search->setFixedHeight(36);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(24, 0, 24, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_chips = new TemplateChipStrip(m_chipLabels, m_selectedCategory, this);
    auto *chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(24, 0, 24, 0);
    chipRow->addWidget(m_chips);
    column->addLayout(chipRow);

    m_body = new QStackedLayout;
    m_grid = new TemplateGrid(cardHeight, &VideoTemplateGallery::columnsForWidth, this);
    m_empty = new TemplateEmptyResult(this);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_empty);
    column->addLayout(m_body, 1);

    m_search->onQueryChanged = [this](const QString &query) {
        m_searchQuery = query;
        rebuild();
    };
    m_chips->onChipPressed = [this](const QString &label) {
        const bool changed = label != m_selectedCategory;
        m_selectedCategory = label;
        m_chips->setSelected(label);
        if (changed)
            rebuild();
    };
    rebuild();
}

QList<VideoTemplate> VideoTemplateGallery::_filteredTemplates() const
{
    return filterVideoTemplates(videoTemplateCatalog(), m_selectedCategory, m_searchQuery);
}

int VideoTemplateGallery::columnsForWidth(int width)
{
    if (width >= 1350)
        return 3;
    if (width >= 820)
        return 2;
    return 1;
}

void VideoTemplateGallery::rebuild()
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
        const VideoTemplate t = m_shown.at(index);
        return wideVideoTemplateCard(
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
