// The side panel's page for video mode: its texts, chip labels and the video templates on the shared template page.
#include "widgets/sidebar/video_mode_panel.h"

#include "models/video_template_catalog.h"

namespace {

// Supplies the video page's content to TemplateModePage, which holds the page itself. The
// constructor hands two callbacks to the base, turns each catalogue entry into a choice that
// carries the third, then gives texts and choices to build() and ends with finishConstruction().
// The chip labels come from one static list, used by the texts here and open to other callers.
TemplateModePage::Texts videoPageTexts()
{
    // The fields are named in the order in which Texts declares them; C++ rejects designated
    // initializers in another order.
    return {
        .headerIcon = QStringLiteral("videocam"),
        .title = QStringLiteral("Video Studio & Motion"),
        .subtitle = QStringLiteral("Multi-frame cinematic AI video & DiT motion"),
        .newProjectIcon = QStringLiteral("add"),
        .newProjectText = QStringLiteral("New Video Project"),
        .modelsHeader = QStringLiteral("Video Models"),
        .modelsLine = QStringLiteral("Select an AI video model to activate for generation:"),
        .templatesHeader = QStringLiteral("Cinematic Video Templates"),
        .templatesLine = QStringLiteral(
            "Silent preview with title inside. Tap any template to populate prompt container with all settings."),
        .categories = VideoModePanel::sidebarVideoCategories(),
        .tipsHeader = QStringLiteral("Video Prompting Pro Tips"),
        .tips =
            {
                {QStringLiteral("Camera Movement:"),
                 QStringLiteral(
                     "Use terms like \"FPV drone dive\", \"360 orbit\", \"slow push-in\", or \"lateral tracking\".")},
                {QStringLiteral("Aspect Ratios:"),
                 QStringLiteral("Choose 16:9 for landscape cinema and 9:16 for vertical short-video fashion clips.")},
                {QStringLiteral("Driving Motion:"),
                 QStringLiteral("When using Wan 2.2 Animate, attach a 2s-15s reference motion video.")},
            },
    };
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. TemplatePanelCards::update() compares a category with a card's as exact text, so a
// label respelled here no longer matches templates that keep the old spelling.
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
                               std::function<void(VideoTemplate)> onVideoTemplateSelected, QWidget *parent, Build how)
    : TemplateModePage(ModelCardPage::video, std::move(onCreateNewVideoProject), std::move(onVideoModelSelected),
                       parent)
{
    setObjectName(QStringLiteral("VideoModePanel"));
    QList<TemplateChoice> templates;
    // The callback is passed as it is, not moved like the other two: each round needs it again,
    // and a move could leave it empty after the first template.
    for (const VideoTemplate &template_ : videoTemplateCatalog())
        templates.append(choiceOf(template_, onVideoTemplateSelected));
    build(videoPageTexts(), templates);
    finishConstruction(how);
}
