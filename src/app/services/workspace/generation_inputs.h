#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "models/generation_item.h"

// What a generation was asked with that the library does not store (the language, the
// reference audio's and video's names, the input picture): the workspace keeps it by
// generation id and puts it back after every reload.
struct GenerationInputs
{
    std::optional<QString> language;
    std::optional<QString> referenceAudioName;
    std::optional<QByteArray> inputImageBytes;
    std::optional<QString> referenceVideoName;

    static GenerationInputs of(const GenerationItem &item)
    {
        return GenerationInputs{item.language, item.referenceAudioName, item.inputImageBytes, item.referenceVideoName};
    }
    // Fills only what the record lacks: a stored value wins.
    void applyTo(GenerationItem &item) const
    {
        if (!item.language)
            item.language = language;
        if (!item.referenceAudioName)
            item.referenceAudioName = referenceAudioName;
        if (!item.inputImageBytes)
            item.inputImageBytes = inputImageBytes;
        if (!item.referenceVideoName)
            item.referenceVideoName = referenceVideoName;
    }
};
