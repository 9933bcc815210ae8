#pragma once

#include <QString>

#include <optional>

// One speech request for the engine. Media are Base64 text (a data-URL prefix is dropped
// when sent); empty or unset optional texts are left out of the request.
struct VoiceRequest
{
    QString prompt;
    QString languageCode;
    QString modelName; // empty: the engine's own choice
    std::optional<QString> voiceSample;
    std::optional<QString> voiceInstruction;
    std::optional<QString> referenceTranscript;
    double cfgWeight = 0.5;    // the neutral values of the engine's speech models
    double exaggeration = 0.5;
};
