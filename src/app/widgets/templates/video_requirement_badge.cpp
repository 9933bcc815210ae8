// The requirement badge of a video template card, chosen by what the template's model needs.
#include "widgets/templates/video_requirement_badge.h"

#include "models/model_catalog.h"

// Two separate answers are combined: the template's requiresAttachment() sets the tone, while the
// catalogue's need for the model name picks icon and text. A change to one must be checked against
// the other.
VideoRequirementBadge videoRequirementBadge(const VideoTemplate &t)
{
    VideoRequirementBadge badge;
    badge.amber = t.requiresAttachment();
    switch (ModelCatalog::needsOf(t.modelName)) {
    case ModelInputNeed::image:
        badge.icon = QStringLiteral("add_photo_alternate");
        badge.text = QStringLiteral("Requires Input Image");
        break;
    case ModelInputNeed::startAndEndFrames:
        badge.icon = QStringLiteral("add_photo_alternate");
        badge.text = QStringLiteral("Requires Start & End Frames");
        break;
    case ModelInputNeed::imageOrVideo:
        badge.icon = QStringLiteral("video_call");
        badge.text = QStringLiteral("Requires Character / Video");
        break;
    // Every need without a case above gets this wording, so a new need that asks for an attachment
    // must have its own case.
    default:
        badge.icon = QStringLiteral("check_circle");
        badge.text = QStringLiteral("Text-to-Video (Ready)");
        break;
    }
    return badge;
}
