#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "models/model_catalog.h"

// Everything the composer hands the workspace for one generation: the nine positional
// inputs and the twenty named ones of the submit callback (absent = none).
struct PromptSubmission
{
    QString prompt;
    QString negativePrompt;
    QString aspectRatio;
    QString modelName;
    std::optional<QString> imageBase64;
    double strength = 0;
    std::optional<QByteArray> imageBytes;
    // The file name of the attached picture, when imageBytes are one (not a video's
    // first frame standing in): a refused request gives the attachment back whole.
    std::optional<QString> imageName;
    int steps = 0;
    double guidanceScale = 0;

    std::optional<QString> videoBase64;
    std::optional<QByteArray> referenceVideoBytes;
    std::optional<QString> referenceVideoName;
    std::optional<QString> audioBase64;
    std::optional<QByteArray> referenceAudioBytes; // accepted, not used
    std::optional<QString> referenceAudioName;
    std::optional<QString> language;
    std::optional<double> exaggeration;
    std::optional<QString> instruction;
    std::optional<QString> refText;
    std::optional<QString> garmentBase64;
    std::optional<QByteArray> garmentBytes; // accepted, not used
    std::optional<QString> garmentName;     // accepted, not used
    std::optional<QString> tryonCategory;
    std::optional<QString> garmentPhotoType;
    std::optional<QString> endImageBase64;
    std::optional<QByteArray> endImageBytes; // accepted, not used
    std::optional<QString> endImageName;     // accepted, not used
    std::optional<int> upscaleScale;
    std::optional<bool> faceEnhance;

    // The kind the composer decided for this request; absent for a request made by
    // model name only, which the catalogue's reading of the name decides.
    std::optional<GenerationKind> kind;
    GenerationKind generationKind() const { return kind ? *kind : ModelCatalog::kindOf(modelName); }
};
