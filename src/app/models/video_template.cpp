#include "models/video_template.h"

#include "models/template_texts.h"

namespace {
const QString kImageToVideo = QStringLiteral("Wan 2.1 I2V 14B");
const QString kFirstLastFrame = QStringLiteral("Wan 2.1 FLF2V 14B");
const QString kAnimate = QStringLiteral("Wan 2.2 Animate 14B");
} // namespace

bool VideoTemplate::requiresAttachment() const
{
    return modelName == kImageToVideo || modelName == kFirstLastFrame || modelName == kAnimate;
}

QString VideoTemplate::attachmentGuidance() const
{
    if (modelName == kImageToVideo)
        return QStringLiteral("Please attach an input image using the photo icon \U0001F4F7 to animate.");
    if (modelName == kFirstLastFrame)
        return QStringLiteral(
            "Please attach both start and end frame images \U0001F5BC\uFE0F before generating.");
    if (modelName == kAnimate)
        return QStringLiteral("Please attach a character image or driving motion video \U0001F3AC.");
    return TemplateTexts::settingsLoaded(cfg, steps,
                                         QStringLiteral("Click Animate or attach an optional image."));
}
