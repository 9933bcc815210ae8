#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "models/lora_info.h"

// The outcome of one engine call.
struct GenerationResult
{
    bool success = false;
    QByteArray imageBytes; // empty for failures and for video or audio results
    qint64 seed = -1;
    qint64 inferenceTimeMs = 0;
    LoraMap activeLoras;
    std::optional<QString> error; // user-facing failure text; none on success
    bool isMock = false;
    bool isVideo = false;
    std::optional<QByteArray> videoBytes; // MP4
    bool isAudio = false;
    std::optional<QByteArray> audioBytes; // WAV

    static GenerationResult failure(const QString &message);
};
