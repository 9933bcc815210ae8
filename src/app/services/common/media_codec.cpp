#include "services/common/media_codec.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include "services/common/lib_crypto.h"

#include <array>
#include <atomic>
#include <climits>
#include <vector>

namespace MediaCodec {

QString stripDataUrl(const QString &text)
{
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    return comma < 0 ? text : text.mid(comma + 1);
}

QByteArray stripDataUrl(const QByteArray &text)
{
    const qsizetype comma = text.lastIndexOf(',');
    return comma < 0 ? text : text.mid(comma + 1);
}

namespace {
constexpr bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// OpenSSL takes int lengths: large inputs go through in blocks of whole quads.
constexpr qsizetype kBlock = qsizetype(1) << 28; // multiple of 4 and of 3
// Texts above this are checked and decoded in parallel pieces.
constexpr qsizetype kParallelAbove = 8 * 1024 * 1024;

// 1 for every byte outside the alphabet.
constexpr auto kOutside = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = isBase64Char(char(c)) ? 0 : 1;
    return table;
}();

// Checks and decodes whole quads; false on a character outside the alphabet.
bool decodeQuads(const unsigned char *in, qsizetype length, unsigned char *out)
{
    unsigned char outside = 0;
    for (qsizetype i = 0; i < length; ++i)
        outside |= kOutside[in[i]];
    if (outside)
        return false;
    for (qsizetype offset = 0; offset < length; offset += kBlock) {
        const int chunk = int(std::min(kBlock, length - offset));
        if (LibCrypto::functions().EVP_DecodeBlock(out + offset / 4 * 3, in + offset, chunk) < 0)
            return false;
    }
    return true;
}
} // namespace

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    // Padding: at most two '=' and only at the end; the rest must be the alphabet.
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (length > 0 && text[length - 1] == '=' && padding < 2) {
        --length;
        ++padding;
    }
    const qsizetype remainder = length % 4;
    if (remainder == 1)
        return std::nullopt;
    if (padding > 0 && (length + padding) % 4 != 0)
        return std::nullopt;

    QByteArray result;
    result.resize(length / 4 * 3 + (remainder ? remainder - 1 : 0));
    auto *out = reinterpret_cast<unsigned char *>(result.data());
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());

    const qsizetype whole = length - remainder;
    if (whole > kParallelAbove) {
        // Pieces of whole quads, one per core, each written to its own part of the result.
        const qsizetype pieces = std::max(1, std::min(QThread::idealThreadCount(), 8));
        const qsizetype step = (whole / pieces + 3) / 4 * 4;
        std::vector<qsizetype> starts;
        for (qsizetype at = 0; at < whole; at += step)
            starts.push_back(at);
        std::atomic<bool> valid{true};
        QtConcurrent::blockingMap(starts, [&](qsizetype at) {
            const qsizetype size = std::min(step, whole - at);
            if (!decodeQuads(in + at, size, out + at / 4 * 3))
                valid = false;
        });
        if (!valid)
            return std::nullopt;
    } else if (!decodeQuads(in, whole, out)) {
        return std::nullopt;
    }
    for (qsizetype i = whole; i < length; ++i) {
        if (!isBase64Char(text[i]))
            return std::nullopt;
    }
    if (remainder) {
        // The last 2 or 3 characters, padded to a full quad.
        unsigned char quad[4] = {'=', '=', '=', '='};
        for (qsizetype i = 0; i < remainder; ++i)
            quad[i] = in[whole + i];
        unsigned char bytes[3];
        if (LibCrypto::functions().EVP_DecodeBlock(bytes, quad, 4) < 0)
            return std::nullopt;
        for (qsizetype i = 0; i < remainder - 1; ++i)
            out[whole / 4 * 3 + i] = bytes[i];
    }
    return result;
}

bool decodeBase64Groups(QByteArrayView text, char *out)
{
    if (text.size() % 4 != 0)
        return false;
    return decodeQuads(reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                       reinterpret_cast<unsigned char *>(out));
}

QByteArray encodeBase64(QByteArrayView bytes)
{
    QByteArray result;
    result.resize((bytes.size() + 2) / 3 * 4);
    auto *out = reinterpret_cast<unsigned char *>(result.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype offset = 0; offset < bytes.size(); offset += kBlock / 4 * 3) {
        const int chunk = int(std::min(kBlock / 4 * 3, bytes.size() - offset));
        LibCrypto::functions().EVP_EncodeBlock(out + offset / 3 * 4, in + offset, chunk);
    }
    return result;
}

} // namespace MediaCodec
