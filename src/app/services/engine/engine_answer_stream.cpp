// Decodes the media text of an engine answer on worker threads while the answer arrives.
#include "services/engine/engine_answer_stream.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstring>

#include "services/common/media_codec.h"

namespace {
// A data-URL prefix is looked for within this many characters of the value's start, as
// EngineAnswerReader does.
constexpr qsizetype kPrefixWindow = 1024;
// The media key must show within this many bytes (the keys beside it are small).
constexpr qint64 kLocateWithin = 256 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the arrived head of a JSON object up to the text value of one top-level key.
class HeadScan
{
public:
    enum Outcome { found, needMore, never };

    HeadScan(const char *text, qsizetype size) : m_text(text), m_size(size) {}

    // On `found`, *begin is where the key's text starts (just after its quote).
    Outcome valueOf(const QByteArray &key, qsizetype *begin)
    {
        blanks();
        if (m_at == m_size)
            return needMore;
        if (m_text[m_at++] != '{')
            return never;
        while (true) {
            blanks();
            if (m_at == m_size)
                return needMore;
            if (m_text[m_at] != '"')
                return never;
            const qsizetype keyBegin = m_at + 1;
            if (Outcome outcome = string(); outcome != found)
                return outcome;
            const bool isKey = QByteArrayView(m_text + keyBegin, m_at - 1 - keyBegin) == QByteArrayView(key);
            blanks();
            if (m_at == m_size)
                return needMore;
            if (m_text[m_at++] != ':')
                return never;
            blanks();
            if (m_at == m_size)
                return needMore;
            if (isKey) {
                if (m_text[m_at] != '"')
                    return never;
                *begin = m_at + 1;
                return found;
            }
            if (Outcome outcome = value(); outcome != found)
                return outcome;
            blanks();
            if (m_at == m_size)
                return needMore;
            if (m_text[m_at++] != ',')
                return never; // the object ends (or breaks) without the key
        }
    }

private:
    void blanks()
    {
        while (m_at < m_size && isBlank(m_text[m_at]))
            ++m_at;
    }
    // A string whose opening quote is at the current place.
    Outcome string()
    {
        const qsizetype begin = ++m_at;
        while (true) {
            const void *quote = std::memchr(m_text + m_at, '"', size_t(m_size - m_at));
            if (!quote)
                return needMore;
            const qsizetype at = static_cast<const char *>(quote) - m_text;
            qsizetype slashes = 0;
            while (at - slashes > begin && m_text[at - slashes - 1] == '\\')
                ++slashes;
            m_at = at + 1;
            if (slashes % 2 == 0)
                return found;
        }
    }
    // Any value: a string, a nested object or array, a number or a literal.
    Outcome value()
    {
        const char c = m_text[m_at];
        if (c == '"')
            return string();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (m_at < m_size) {
                const char d = m_text[m_at];
                if (d == '"') {
                    if (Outcome outcome = string(); outcome != found)
                        return outcome;
                    continue;
                }
                ++m_at;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return found;
            }
            return needMore;
        }
        const qsizetype start = m_at;
        while (m_at < m_size) {
            const char d = m_text[m_at];
            if (d == ',' || d == '}' || d == ']' || isBlank(d))
                return m_at > start ? found : never;
            ++m_at;
        }
        return needMore;
    }

    const char *m_text;
    qsizetype m_size;
    qsizetype m_at = 0;
};
} // namespace

EngineAnswerStream::EngineAnswerStream(QByteArray mediaKey, qint64 smallest, qsizetype stretch)
    : m_key(std::move(mediaKey)), m_smallest(smallest), m_stretch(std::max<qsizetype>(4, stretch / 4 * 4))
{
}

void EngineAnswerStream::arrived(const QSharedPointer<char> &buffer, qint64 written, qint64 length)
{
    if (m_state == State::stopped)
        return;
    if (!m_buffer) {
        if (!buffer || length <= m_smallest) {
            m_state = State::stopped;
            return;
        }
        m_buffer = buffer;
        m_length = length;
    }
    if (buffer != m_buffer || length != m_length || written < m_written || written > m_length) {
        m_state = State::stopped; // not the same answer growing: take no part
        return;
    }
    m_written = written;
    if (m_state == State::locating)
        locate(written);
    if (m_state == State::decoding)
        handOn(written, m_stretch);
}

void EngineAnswerStream::locate(qint64 written)
{
    qsizetype valueBegin = 0;
    switch (HeadScan(m_buffer.data(), written).valueOf(m_key, &valueBegin)) {
    case HeadScan::found:
        break;
    case HeadScan::needMore:
        if (written > kLocateWithin)
            m_state = State::stopped;
        return;
    case HeadScan::never:
        m_state = State::stopped;
        return;
    }
    // The Base64 starts after the last comma near the value's start (a data-URL prefix).
    if (written < valueBegin + kPrefixWindow)
        return;
    const char *window = m_buffer.data() + valueBegin;
    if (std::memchr(window, '"', kPrefixWindow)) {
        m_state = State::stopped; // a short value: nothing to gain
        return;
    }
    const void *comma = ::memrchr(window, ',', kPrefixWindow);
    m_textBegin = comma ? static_cast<const char *>(comma) - m_buffer.data() + 1 : valueBegin;
    m_bytes = std::make_shared<QByteArray>();
    m_bytes->resize((m_length - m_textBegin) / 4 * 3);
    m_out = m_bytes->data();
    m_state = State::decoding;
}

void EngineAnswerStream::handOn(qint64 written, qsizetype least)
{
    while (true) {
        const qsizetype ready = (written - m_textBegin - m_handedOn) / 4 * 4;
        if (ready < least || ready == 0)
            return;
        const qsizetype chars = std::min(ready, m_stretch);
        const qsizetype from = m_handedOn;
        // Each worker reads its own stretch of the answer and writes its own part of the
        // result; it holds both, so they outlive it.
        std::function<bool()> decode = [buffer = m_buffer, bytes = m_bytes, text = m_buffer.data() + m_textBegin + from,
                                        out = m_out + from / 4 * 3, chars] {
            return MediaCodec::decodeBase64Groups(QByteArrayView(text, chars), out);
        };
        m_pieces.push_back({chars, QtConcurrent::run(std::move(decode))});
        m_handedOn += chars;
    }
}

QCoro::Task<StreamedMedia> EngineAnswerStream::finish()
{
    StreamedMedia result;
    if (m_state != State::decoding) {
        m_state = State::stopped;
        m_buffer.reset();
        co_return result;
    }
    m_state = State::stopped;
    handOn(m_written, 0);
    // Only the leading stretches that decoded count: the one with the value's closing
    // quote (or padding, or an escape) fails, and what follows it is left to the reader.
    bool whole = true;
    for (Piece &piece : m_pieces) {
        const bool decoded = co_await piece.decoded;
        whole = whole && decoded;
        if (whole)
            result.decodedChars += piece.chars;
    }
    m_pieces.clear();
    result.source = std::move(m_buffer);
    result.textBegin = m_textBegin;
    result.bytes = std::move(*m_bytes);
    m_bytes.reset();
    co_return result;
}
