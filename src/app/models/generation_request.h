#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One image request for the engine.
struct GenerationRequest
{
    QString prompt;
    QString negativePrompt;
    QString aspectRatio; // "16:9", "9:16", "1:1" or "4:5"
    int steps = 0;
    double guidanceScale = 0;
    int seed = -1; // the engine always picks a random seed
    std::optional<QString> imageBase64;
    double strength = 0; // sent only with an image

    // "prompt", "negative_prompt", "aspect_ratio", "steps", "guidance_scale",
    // "seed" (always -1), then "image_base64" and "strength" only with a non-empty image.
    QJsonObject toJson() const;
};
