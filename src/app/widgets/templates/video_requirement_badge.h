#pragma once

#include <QString>

#include "models/video_template.h"

// What a video template's card says about the attachment its model needs.
struct VideoRequirementBadge
{
    QString icon; // a Material icon name
    QString text;
    bool amber = false; // amber when the model needs an attachment, else emerald

    bool operator==(const VideoRequirementBadge &) const = default;
};

VideoRequirementBadge videoRequirementBadge(const VideoTemplate &template_);
