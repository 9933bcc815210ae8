#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "models/generation_status.h"
#include "models/lora_info.h"

// A generation's outcome as the library stores it: the status, the media with its kind,
// the seed, the time, the adapters and the reason of a failure. Every member has a
// default, so a designated initializer names only what it sets.
struct GenerationResultUpdate
{
    GenerationStatus status = GenerationStatus::completed;
    // Non-empty bytes become the generation's media file; none or empty clear the stored path.
    std::optional<QByteArray> bytes = std::nullopt;
    std::optional<qint64> seed = std::nullopt;
    std::optional<qint64> inferenceTimeMs = std::nullopt;
    LoraMap activeLoras = {};
    std::optional<QString> error = std::nullopt;
    // The media's kind; without either flag the bytes' own signature decides.
    bool isAudio = false;
    bool isVideo = false;

    // A failure with its reason: no media, seed, time or adapters.
    static GenerationResultUpdate failed(std::optional<QString> error)
    {
        GenerationResultUpdate update;
        update.status = GenerationStatus::failed;
        update.error = std::move(error);
        return update;
    }
};
