#pragma once

#include <QString>

#include <optional>

// One speech request for the engine. Media are Base64 text (a data-URL prefix is dropped
// when sent); empty or unset optional texts are left out of the request. Every member
// has a default, so a designated initializer names only what it sets.
struct VoiceRequest
{
    QString prompt = {};
    QString languageCode = {};
    QString modelName = {}; // empty: the engine's own choice
    std::optional<QString> voiceSample = std::nullopt;
    std::optional<QString> voiceInstruction = std::nullopt;
    std::optional<QString> referenceTranscript = std::nullopt;
    double cfgWeight = 0.5; // the neutral values of the engine's speech models
    double exaggeration = 0.5;
};
