#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/lora_info.h"
#include "services/library/media_kind.h"

// What one generation call reads from a status-200 answer of the engine.
struct EngineAnswerSpec
{
    QString mediaKey;                  // "image_base64", "video_base64", "audio_base64"
    MediaKind kind = MediaKind::image; // what the media must be
    qint64 maxMediaBytes = -1;         // the largest media accepted (decoded); -1: no bound
    bool readSeed = true;
    qint64 seedWhenAbsent = -1;
    bool readInferenceTime = false;
    bool readLoras = false;
    QStringList numberKeys; // must be numbers when present; values unused
    QStringList textKeys;   // must be text when present; values unused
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

// The part of an answer's media text decoded while it arrived: the `decodedChars` Base64
// characters from `textBegin` of the answer at `source` (whole groups of four, alphabet
// only), whose bytes are the first decodedChars / 4 * 3 of `bytes`. `bytes` has room for
// the longest media the answer can hold. Made by EngineAnswerStream; nothing was decoded
// when `source` is null.
struct StreamedMedia
{
    QSharedPointer<char> source;
    qsizetype textBegin = 0;
    qsizetype decodedChars = 0;
    QByteArray bytes;
};

namespace EngineAnswerReader {

// Parses the body as a JSON object and reads it by `spec`: the media text (absent or
// null counts as empty) loses any data-URL prefix and is Base64-decoded; every other
// key must be absent, null or of its type. The media must fit its bound and must not be
// recognisably of another kind. The media text is decoded straight from the body, not
// copied into a JSON value first. Touches nothing shared, so it may run on a worker
// thread for a large answer.
EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec);
// The same, with the head of the media text already decoded while the answer arrived:
// it is used when it is the head of the text the reading above decodes, so the outcome
// is the same as without it.
EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec, StreamedMedia streamed);

// The largest answer that can carry media of `maxMediaBytes` (its Base64 text and the
// other keys).
qint64 answerBound(qint64 maxMediaBytes);

// "a picture", "a video", "a sound".
QString kindName(MediaKind kind);
// The sentence for media beyond its bound.
QString tooLargeSentence(MediaKind kind, qint64 maxMediaBytes);
// Bytes recognisably of another kind than `expected` (a video where a picture was asked
// for); unrecognised bytes pass.
bool isOtherKind(const QByteArray &media, MediaKind expected);

// The "detail" of an error answer as text: a JSON string unchanged, any other value as
// compact JSON, cut to a few hundred characters; none when the body is no JSON object or
// the detail is absent or null.
std::optional<QString> detailText(const QByteArray &body);

} // namespace EngineAnswerReader
