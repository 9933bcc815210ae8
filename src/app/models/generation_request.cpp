/*
 * Builds the JSON body of an image request, adding the image keys last.
 */
#include "models/generation_request.h"

QJsonObject GenerationRequest::toJson() const
{
    QJsonObject json{
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("negative_prompt"), negativePrompt},
        {QStringLiteral("aspect_ratio"), aspectRatio},
        {QStringLiteral("steps"), steps},
        {QStringLiteral("guidance_scale"), guidanceScale},
        {QStringLiteral("seed"), -1},
    };
    // An empty string counts as no image, and strength is then left out along with it.
    if (imageBase64 && !imageBase64->isEmpty()) {
        json.insert(QStringLiteral("image_base64"), *imageBase64);
        json.insert(QStringLiteral("strength"), strength);
    }
    return json;
}
