#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/lora_info.h"

// What one generation call reads from a status-200 answer of the engine.
struct EngineAnswerSpec
{
    QString mediaKey;                 // "image_base64", "video_base64", "audio_base64"
    bool readSeed = true;
    qint64 seedWhenAbsent = -1;
    bool readInferenceTime = false;
    bool readLoras = false;
    QStringList numberKeys;           // must be numbers when present; values unused
    QStringList textKeys;             // must be text when present; values unused
};

// The decoded answer, or the text of what made it unreadable.
struct EngineAnswer
{
    QByteArray media;
    qint64 seed = -1;
    qint64 inferenceTimeMs = 0;
    LoraMap loras;
    std::optional<QString> error;
};

namespace EngineAnswerReader {

// Parses the body as a JSON object and reads it by `spec`: the media text (absent or
// null counts as empty) loses any data-URL prefix and is Base64-decoded; every other
// key must be absent, null or of its type. Touches nothing shared, so it may run on a
// worker thread for a large answer.
EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec);

// The "detail" of an error answer as text: a JSON string unchanged, any other value as
// compact JSON; none when the body is no JSON object or the detail is absent or null.
std::optional<QString> detailText(const QByteArray &body);

} // namespace EngineAnswerReader
