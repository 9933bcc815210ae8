/*
 * Builds complete PNG and WAV files byte by byte in memory. Both formats rest on the same small
 * append helpers, which differ in byte order: PNG numbers are big-endian, WAV numbers
 * little-endian. The same arguments give the same picture or tone.
 */
#include "test_media.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <numbers>

namespace TestMedia {

namespace {

quint32 crc32(const QByteArray &data)
{
    // Filled on the first call and reused afterwards.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Writes the lowest `size` bytes, so one helper serves the 2-byte and 4-byte WAV fields.
void appendLittleEndian(QByteArray &out, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data; readers
// reject a chunk that mixes these up.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    appendBigEndian(png, crc32(typed));
}

} // namespace

QByteArray png(int width, int height, quint32 seed)
{
    width = qMax(1, width);
    height = qMax(1, height);
    // Each base colour lies in 30 to 229, and the divisors make the three channels change at
    // different rates as the seed grows.
    const int r0 = int(seed % 200) + 30;
    const int g0 = int((seed / 7) % 200) + 30;
    const int b0 = int((seed / 13) % 200) + 30;

    QByteArray raw;
    // Each row takes three bytes per pixel plus its leading filter byte.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            // Stays below 1, so the three blends below remain within 0 to 255.
            const double t = double(x + y) / double(width + height);
            raw.append(char(int(r0 + (255 - r0) * t) & 0xFF));
            raw.append(char(int(g0 * (1.0 - t)) & 0xFF));
            raw.append(char(int(b0 + (128 - b0 / 2) * t) & 0xFF));
        }
    }

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // no interlace

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    // qCompress writes a zlib stream after a 4-byte length of its own.
    appendChunk(out, "IDAT", qCompress(raw, 9).mid(4));
    appendChunk(out, "IEND", QByteArray());
    return out;
}

QByteArray wav(int milliseconds, int sampleRate, double frequency)
{
    // Multiplied in 64 bits because 24000 Hz times 100000 ms already exceeds an int. One second at
    // 24000 Hz gives 24000 samples, or 48000 bytes.
    const quint32 samples = quint32(qint64(sampleRate) * milliseconds / 1000);
    const quint32 dataBytes = samples * 2;
    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes minus 8 is 36.
    appendLittleEndian(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    appendLittleEndian(out, 16, 4);
    appendLittleEndian(out, 1, 2);                // PCM
    appendLittleEndian(out, 1, 2);                // mono
    appendLittleEndian(out, quint32(sampleRate), 4);
    appendLittleEndian(out, quint32(sampleRate) * 2, 4);
    appendLittleEndian(out, 2, 2);
    appendLittleEndian(out, 16, 2);
    out.append("data");
    appendLittleEndian(out, dataBytes, 4);
    for (quint32 i = 0; i < samples; ++i) {
        // Peaks at about 9830, 30% of the 16-bit range.
        const double value = std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate) * 0.3 * 32767.0;
        appendLittleEndian(out, quint32(qint16(value)) & 0xFFFF, 2);
    }
    return out;
}

} // namespace TestMedia
