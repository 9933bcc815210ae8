// The requirement badge of a video template card, chosen by the template's model.
#include "widgets/templates/video_requirement_badge.h"

VideoRequirementBadge videoRequirementBadge(const VideoTemplate &t)
{
    VideoRequirementBadge badge;
    badge.amber = t.requiresAttachment();
    if (t.modelName == QLatin1String("Wan 2.1 I2V 14B")) {
        badge.icon = QStringLiteral("add_photo_alternate");
        badge.text = QStringLiteral("Requires Input Image");
    } else if (t.modelName == QLatin1String("Wan 2.1 FLF2V 14B")) {
        badge.icon = QStringLiteral("add_photo_alternate");
        badge.text = QStringLiteral("Requires Start & End Frames");
    } else if (t.modelName == QLatin1String("Wan 2.2 Animate 14B")) {
        badge.icon = QStringLiteral("video_call");
        badge.text = QStringLiteral("Requires Character / Video");
    } else {
        badge.icon = QStringLiteral("check_circle");
        badge.text = QStringLiteral("Text-to-Video (Ready)");
    }
    return badge;
}
