// The side panel's page for video mode: the five video models, the template categories and the video templates with their silent previews.
#include "widgets/sidebar/video_mode_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/video_template_catalog.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_template_card.h"
#include "widgets/sidebar/template_panel_cards.h"

const QList<SidebarModelCardRecord> &VideoModePanel::videoModelCards()
{
    static const QList<SidebarModelCardRecord> cards{
        {"Wan 2.1 T2V 1.3B", "Wan 2.1 T2V 1.3B", "Fast 1.3B DiT",
         "Text-to-Video with natural cinematic camera motion at 480p/720p", "480p / 720p", "Fast (~15s)"},
        {"Wan 2.1 I2V 14B", "Wan 2.1 I2V 14B", "Flagship 14B DiT",
         "High-fidelity Image-to-Video diffusion bringing static artwork to life", "720p HD", "Quality (~45s)"},
        {"Wan 2.2 Animate 14B", "Wan 2.2 Animate 14B", "Pose-Driven",
         "Pose-driven character dance & animation from reference video + image", "720p HD", "Smooth (24fps)"},
        {"MiniMax-H3 Video+Audio", "MiniMax-H3 Video+Audio", "Omni 33B (144GB)",
         "Joint multimodal diffusion generating synchronized soundscapes & video", "720p + Audio", "Full Production"},
        {"Lightricks LTX-Video", "Lightricks LTX-Video", "Real-Time 0.9.1",
         "Low-latency video diffusion with extreme camera trajectory precision", "720p 30fps", "Real-Time"},
    };
    return cards;
}

const QStringList &VideoModePanel::sidebarVideoCategories()
{
    static const QStringList labels{
        QStringLiteral("All"),
        QStringLiteral("Cinematic Drone"),
        QStringLiteral("Commercial 360"),
        QStringLiteral("Anime & Action"),
        QStringLiteral("Fashion & Character"),
        QStringLiteral("Nature & Wildlife"),
        QStringLiteral("Visual FX / Macro"),
    };
    return labels;
}

VideoModePanel::VideoModePanel(std::function<void()> onCreateNewVideoProject,
    std::function<void(QString)> onVideoModelSelected,
    std::function<void(VideoTemplate)> onVideoTemplateSelected,
    QWidget *parent)
    : QWidget(parent)
    , onCreateNewVideoProject(std::move(onCreateNewVideoProject))
    , onVideoModelSelected(std::move(onVideoModelSelected))
    , onVideoTemplateSelected(std::move(onVideoTemplateSelected))
{
    setObjectName(QStringLiteral("VideoModePanel"));
    build();
    m_availability.followChanges(this, &VideoModePanel::updateCards);
}

VideoModePanel::~VideoModePanel() = default;

void VideoModePanel::build()
{
    using namespace ModePanelParts;
    // A page opened now sees the disk as it is now, not as an earlier page saw it.
    m_availability.refresh();
    QVBoxLayout *column = scrollingColumn(this);
    column->addWidget(pageHeader(QStringLiteral("videocam"), QStringLiteral("Video Studio & Motion"),
                                 QStringLiteral("Multi-frame cinematic AI video & DiT motion")));
    m_newProject = ModePanelParts::newProjectButton(QStringLiteral("add"), QStringLiteral("New Video Project"), [this] {
        if (onCreateNewVideoProject)
            onCreateNewVideoProject();
    });
    column->addWidget(m_newProject);

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Video Models")));
    column->addWidget(mutedLine(QStringLiteral("Select an AI video model to activate for generation:")));
    for (const SidebarModelCardRecord &record : videoModelCards()) {
        SidebarModelCard::Content content{record.id, record.name, record.tag, record.desc, record.resolution,
                                          record.speed, record.id, record.name, false};
        addModelCard(column, m_modelCards, SidebarModelCard::Kind::video, content, [this](int index) { tapModel(index); });
    }

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Cinematic Video Templates")));
    column->addWidget(mutedLine(QStringLiteral(
        "Silent preview with title inside. Tap any template to populate prompt container with all settings.")));
    m_chips = new CategoryChipRow(sidebarVideoCategories(), _selectedVideoCategory,
                                  [this](const QString &label) { selectCategory(label); });
    column->addWidget(m_chips);
    for (const VideoTemplate &template_ : videoTemplateCatalog()) {
        auto *card = new SidebarTemplateCard(template_, [this, template_] { tapTemplate(template_); });
        m_templateCards.append(card);
        column->addWidget(card);
    }

    column->addSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Video Prompting Pro Tips")));
    column->addWidget(tipBox({
        {QStringLiteral("Camera Movement:"),
         QStringLiteral("Use terms like \"FPV drone dive\", \"360 orbit\", \"slow push-in\", or \"lateral tracking\".")},
        {QStringLiteral("Aspect Ratios:"),
         QStringLiteral("Choose 16:9 for landscape cinema and 9:16 for vertical short-video fashion clips.")},
        {QStringLiteral("Driving Motion:"),
         QStringLiteral("When using Wan 2.2 Animate, attach a 2s-15s reference motion video.")},
    }));
    column->addStretch(1);
    updateCards();
}

void VideoModePanel::refresh()
{
    m_availability.refresh();
    updateCards();
}

void VideoModePanel::updateCards()
{
    TemplatePanelCards::update(m_availability, m_modelCards, m_templateCards, _selectedVideoModel,
                               _selectedVideoTemplateId, _selectedVideoCategory);
}

QList<SidebarTemplateCard *> VideoModePanel::shownTemplateCards() const
{
    return TemplatePanelCards::shown(m_templateCards);
}

void VideoModePanel::tapModel(int index)
{
    const std::optional<QString> id = TemplatePanelCards::modelOfTap(m_modelCards.value(index), this);
    if (!id)
        return;
    _selectedVideoModel = *id;
    updateCards();
    if (onVideoModelSelected)
        onVideoModelSelected(*id);
}

void VideoModePanel::tapTemplate(const VideoTemplate &template_)
{
    if (!TemplatePanelCards::templateUsable(m_availability, template_.modelName, this))
        return;
    _selectedVideoTemplateId = template_.id;
    _selectedVideoModel = template_.modelName;
    updateCards();
    if (onVideoModelSelected)
        onVideoModelSelected(template_.modelName);
    if (onVideoTemplateSelected)
        onVideoTemplateSelected(template_);
}

void VideoModePanel::selectCategory(const QString &label)
{
    if (label == _selectedVideoCategory)
        return;
    _selectedVideoCategory = label;
    m_chips->setSelected(label);
    updateCards();
}
