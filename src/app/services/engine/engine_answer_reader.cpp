// Reads the engine's generation answers without copying their media text.
#include "services/engine/engine_answer_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <exception>
#include <utility>

#include "services/common/media_codec.h"
#include "services/engine/engine_failure.h"
#include "models/json_reader.h"

namespace EngineAnswerReader {

namespace {
// Room for the keys beside the media in an answer.
constexpr qint64 kAnswerSlack = 64 * 1024;

EngineAnswer failed(const QString &text)
{
    EngineAnswer answer;
    answer.error = text;
    return answer;
}

QString wrongType(const QString &key)
{
    return QStringLiteral("FormatException: the engine's answer has a \"%1\" of the wrong type").arg(key);
}

// Finds, in the raw text of a JSON object, the text value of one top-level key: where
// its characters lie between the quotes. Only finds it when the key occurs once, as
// plain text; anything unusual (or malformed) gives up, and the answer is then read by
// the full JSON parser. Escapes inside the value are not looked for: they fail the
// Base64 decoding, which then leaves the answer to the parser as well.
class MediaSpan
{
public:
    // [plainBegin, plainEnd) is known to hold only Base64 characters: the search for the
    // end of a string steps over it.
    MediaSpan(const QByteArray &body, const QByteArray &key, qsizetype plainBegin = 0, qsizetype plainEnd = 0)
        : m_text(body.constData()), m_size(body.size()), m_key(key), m_plainBegin(plainBegin), m_plainEnd(plainEnd)
    {
        m_found = scan();
    }
    bool found() const { return m_found; }
    qsizetype begin() const { return m_begin; }
    qsizetype end() const { return m_end; }

private:
    bool scan()
    {
        skipBlanks();
        if (!take('{'))
            return false;
        skipBlanks();
        if (peek() == '}')
            return false;
        bool seen = false;
        while (true) {
            skipBlanks();
            qsizetype keyBegin = 0, keyEnd = 0;
            bool keyEscaped = false;
            if (!string(&keyBegin, &keyEnd, &keyEscaped))
                return false;
            const bool isMedia = !keyEscaped
                                 && QByteArrayView(m_text + keyBegin, keyEnd - keyBegin) == QByteArrayView(m_key);
            if (keyEscaped && QByteArrayView(m_text + keyBegin, keyEnd - keyBegin).contains(m_key))
                return false; // an escaped spelling of the key: leave it to the parser
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (isMedia) {
                if (seen)
                    return false;
                seen = true;
                if (peek() == '"') {
                    if (!string(&m_begin, &m_end, nullptr))
                        return false;
                } else if (!skipValue()) {
                    return false;
                } else {
                    m_begin = m_end = -1; // not text: the parser reports its type
                }
            } else if (!skipValue()) {
                return false;
            }
            skipBlanks();
            if (take(','))
                continue;
            if (!take('}'))
                return false;
            skipBlanks();
            return m_at == m_size && seen && m_begin >= 0;
        }
    }

    char peek() const { return m_at < m_size ? m_text[m_at] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipBlanks()
    {
        while (m_at < m_size) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }
    // A string at the current place; its characters lie in [*begin, *end).
    bool string(qsizetype *begin, qsizetype *end, bool *escaped)
    {
        if (!take('"'))
            return false;
        *begin = m_at;
        while (true) {
            const qsizetype at = nextQuote();
            if (at < 0)
                return false;
            qsizetype slashes = 0;
            while (at - slashes > *begin && m_text[at - slashes - 1] == '\\')
                ++slashes;
            m_at = at + 1;
            if (slashes % 2 == 0) {
                *end = at;
                break;
            }
        }
        if (escaped)
            *escaped = std::memchr(m_text + *begin, '\\', size_t(*end - *begin)) != nullptr;
        return true;
    }
    // Where the next quote from the current place is, or -1.
    qsizetype nextQuote() const
    {
        qsizetype from = m_at;
        if (from < m_plainEnd) {
            if (from < m_plainBegin) {
                if (const void *quote = std::memchr(m_text + from, '"', size_t(m_plainBegin - from)))
                    return static_cast<const char *>(quote) - m_text;
            }
            from = m_plainEnd;
        }
        const void *quote = std::memchr(m_text + from, '"', size_t(m_size - from));
        return quote ? static_cast<const char *>(quote) - m_text : -1;
    }
    // Any value: a string, an object or array (nested), a number or a literal.
    bool skipValue()
    {
        const char c = peek();
        qsizetype begin = 0, end = 0;
        if (c == '"')
            return string(&begin, &end, nullptr);
        if (c == '{' || c == '[') {
            int depth = 0;
            while (m_at < m_size) {
                const char d = m_text[m_at];
                if (d == '"') {
                    if (!string(&begin, &end, nullptr))
                        return false;
                    continue;
                }
                ++m_at;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype start = m_at;
        while (m_at < m_size) {
            const char d = m_text[m_at];
            if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_at;
        }
        return m_at > start;
    }

    const char *m_text;
    qsizetype m_size;
    QByteArray m_key;
    qsizetype m_plainBegin;
    qsizetype m_plainEnd;
    qsizetype m_at = 0;
    qsizetype m_begin = -1;
    qsizetype m_end = -1;
    bool m_found = false;
};

// The media text without a data-URL prefix (the part after the last comma).
QByteArrayView afterLastComma(QByteArrayView text)
{
    if (text.isEmpty())
        return text;
    const void *comma = ::memrchr(text.data(), ',', size_t(text.size()));
    return comma ? text.sliced(static_cast<const char *>(comma) - text.data() + 1) : text;
}

// The same, looking for the comma only where a data-URL prefix can be: a comma further
// on makes the decoding fail, and the text is then cut exactly.
QByteArrayView afterPrefix(QByteArrayView text)
{
    const QByteArrayView head = afterLastComma(text.first(std::min<qsizetype>(text.size(), 1024)));
    return text.sliced(head.data() - text.data());
}
} // namespace

qint64 answerBound(qint64 maxMediaBytes)
{
    if (maxMediaBytes < 0)
        return -1;
    return (maxMediaBytes + 2) / 3 * 4 + kAnswerSlack;
}

QString kindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::video:
        return QStringLiteral("a video");
    case MediaKind::audio:
        return QStringLiteral("a sound");
    case MediaKind::image:
        break;
    }
    return QStringLiteral("a picture");
}

QString tooLargeSentence(MediaKind kind, qint64 maxMediaBytes)
{
    return QStringLiteral("The engine's answer is too large for %1 (over %2).")
        .arg(kindName(kind), EngineFailure::sizeText(maxMediaBytes));
}

bool isOtherKind(const QByteArray &media, MediaKind expected)
{
    const MediaKind found = MediaKinds::sniff(media, false, false);
    return found != expected && found != MediaKind::image;
}

namespace {
// Parses `json` and reads every key of `spec` but the media, whose text it hands back.
EngineAnswer readKeys(const QByteArray &json, const EngineAnswerSpec &spec, std::optional<QString> *media)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(
            QStringLiteral("FormatException: the engine's answer is not JSON (%1)").arg(parseError.errorString()));
    if (!document.isObject())
        return failed(QStringLiteral("FormatException: the engine's answer is not a JSON object"));

    JsonReader reader(document.object());
    EngineAnswer answer;
    for (const QString &key : spec.numberKeys) {
        reader.number(key);
    }
    for (const QString &key : spec.textKeys) {
        reader.string(key);
    }
    if (spec.readSeed) {
        const auto seed = reader.number(QStringLiteral("seed"));
        answer.seed = seed ? qint64(*seed) : spec.seedWhenAbsent;
    } else {
        answer.seed = spec.seedWhenAbsent;
    }
    if (spec.readInferenceTime) {
        const auto time = reader.number(QStringLiteral("inference_time_ms"));
        answer.inferenceTimeMs = time ? qint64(*time) : 0;
    }
    std::optional<QJsonObject> loras;
    if (spec.readLoras)
        loras = reader.object(QStringLiteral("active_loras"));
    *media = reader.string(spec.mediaKey);
    if (!reader.ok())
        return failed(wrongType(reader.failedKey()));

    if (loras) {
        try {
            answer.loras = LoraMaps::fromJson(*loras);
        } catch (const std::exception &error) {
            return failed(QStringLiteral("FormatException: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    return answer;
}

enum class Decoded { ok, refused, undecodable };

// Decodes Base64 text, taking the bytes of its head from `streamed` when that is where
// they were decoded from.
std::optional<QByteArray> decodeText(QByteArrayView text, StreamedMedia &streamed)
{
    const qsizetype head = streamed.decodedChars;
    if (!streamed.source || text.data() != streamed.source.data() + streamed.textBegin || head <= 0
        || head > text.size() || head % 4 != 0 || streamed.bytes.size() < head / 4 * 3)
        return MediaCodec::decodeBase64(text);
    // The head is whole groups of alphabet characters: the text is valid exactly when
    // the rest is, and its bytes are those of the head followed by those of the rest.
    const auto rest = MediaCodec::decodeBase64(text.sliced(head));
    if (!rest)
        return std::nullopt;
    QByteArray bytes = std::exchange(streamed, {}).bytes;
    bytes.resize(head / 4 * 3 + rest->size());
    std::memcpy(bytes.data() + head / 4 * 3, rest->constData(), size_t(rest->size()));
    return bytes;
}

// Decodes media text (already without its prefix) into `answer`, within the bound of
// `spec` and of a kind that fits.
Decoded decodeMedia(QByteArrayView text, const EngineAnswerSpec &spec, EngineAnswer &answer, StreamedMedia &streamed)
{
    if (text.isEmpty())
        return Decoded::ok;
    if (spec.maxMediaBytes >= 0 && text.size() / 4 * 3 > spec.maxMediaBytes + 2) {
        answer.error = tooLargeSentence(spec.kind, spec.maxMediaBytes);
        return Decoded::refused;
    }
    auto decoded = decodeText(text, streamed);
    if (!decoded) {
        answer.error = QStringLiteral("FormatException: Invalid Base64 in \"%1\"").arg(spec.mediaKey);
        return Decoded::undecodable;
    }
    if (spec.maxMediaBytes >= 0 && decoded->size() > spec.maxMediaBytes) {
        answer.error = tooLargeSentence(spec.kind, spec.maxMediaBytes);
        return Decoded::refused;
    }
    if (isOtherKind(*decoded, spec.kind)) {
        answer.error = QStringLiteral("The engine's answer is not the kind of media that was asked "
                                      "for (%1).")
                           .arg(kindName(spec.kind));
        return Decoded::refused;
    }
    answer.media = std::move(*decoded);
    return Decoded::ok;
}
} // namespace

EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec)
{
    return read(body, spec, StreamedMedia());
}

EngineAnswer read(const QByteArray &body, const EngineAnswerSpec &spec, StreamedMedia streamed)
{
    // Fast path: the media text is decoded where it lies in the body (what was decoded
    // while it arrived is neither searched nor decoded again); the parser sees the rest
    // with an empty text in its place.
    const bool ownBytes = streamed.source && streamed.source.data() == body.constData() && streamed.textBegin >= 0
                          && streamed.decodedChars >= 0 && streamed.textBegin + streamed.decodedChars <= body.size();
    if (!ownBytes)
        streamed = StreamedMedia();
    const MediaSpan span(body, spec.mediaKey.toUtf8(), streamed.textBegin, streamed.textBegin + streamed.decodedChars);
    if (span.found()) {
        QByteArray rest;
        rest.reserve(body.size() - (span.end() - span.begin()));
        rest.append(body.constData(), span.begin());
        rest.append(body.constData() + span.end(), body.size() - span.end());
        std::optional<QString> unused;
        EngineAnswer answer = readKeys(rest, spec, &unused);
        if (answer.error)
            return answer;
        const QByteArrayView text(body.constData() + span.begin(), span.end() - span.begin());
        Decoded outcome = decodeMedia(afterPrefix(text), spec, answer, streamed);
        if (outcome == Decoded::undecodable && afterLastComma(text).data() != afterPrefix(text).data()) {
            answer.error.reset();
            outcome = decodeMedia(afterLastComma(text), spec, answer, streamed);
        }
        if (outcome != Decoded::undecodable || !text.contains('\\'))
            return answer;
        // Escaped text: the parser reads it below.
    }

    std::optional<QString> media;
    EngineAnswer answer = readKeys(body, spec, &media);
    if (answer.error || !media)
        return answer;
    const QByteArray text = media->toLatin1();
    decodeMedia(afterLastComma(text), spec, answer, streamed);
    return answer;
}

std::optional<QString> detailText(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QStringLiteral("detail"));
    if (detail.isUndefined() || detail.isNull())
        return std::nullopt;
    if (detail.isString())
        return EngineFailure::quoted(detail.toString());
    if (detail.isObject())
        return EngineFailure::quoted(
            QString::fromUtf8(QJsonDocument(detail.toObject()).toJson(QJsonDocument::Compact)));
    if (detail.isArray())
        return EngineFailure::quoted(QString::fromUtf8(QJsonDocument(detail.toArray()).toJson(QJsonDocument::Compact)));
    const QByteArray wrapped = QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact);
    return EngineFailure::quoted(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

} // namespace EngineAnswerReader
