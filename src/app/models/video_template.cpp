/*
 * Turns the input need that ModelCatalog reports for a template's model into a yes or no and a
 * sentence for the user. Both methods look the need up by modelName on each call and must list the
 * same needs.
 */
#include "models/video_template.h"

#include "models/model_catalog.h"
#include "models/template_texts.h"

bool VideoTemplate::requiresAttachment() const
{
    const ModelInputNeed needs = ModelCatalog::needsOf(modelName);
    return needs == ModelInputNeed::image || needs == ModelInputNeed::startAndEndFrames
           || needs == ModelInputNeed::imageOrVideo;
}

QString VideoTemplate::attachmentGuidance() const
{
    switch (ModelCatalog::needsOf(modelName)) {
    case ModelInputNeed::image:
        return QStringLiteral("Please attach an input image using the photo icon \U0001F4F7 to animate.");
    case ModelInputNeed::startAndEndFrames:
        return QStringLiteral("Please attach both start and end frame images \U0001F5BC\uFE0F before generating.");
    case ModelInputNeed::imageOrVideo:
        return QStringLiteral("Please attach a character image or driving motion video \U0001F3AC.");
    // Needs without a required attachment leave the switch and get the settings sentence.
    default:
        break;
    }
    return TemplateTexts::settingsLoaded(cfg, steps, QStringLiteral("Click Animate or attach an optional image."));
}
