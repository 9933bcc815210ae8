/*
 * Builds PNG, WAV, MP4 and plain test bytes in memory. Both PNG makers fill raw RGB rows and hand
 * them to one encoder, which wraps them in checksummed chunks, while the WAV maker writes its
 * header and samples field by field. Only the MP4 needs an outside program, and its result is kept
 * for later calls. PNG numbers are big-endian and WAV numbers little-endian, hence the separate
 * append helpers.
 */
#include "support/generated_media.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cmath>
#include <numbers>

namespace GeneratedMedia {

namespace {
// The reflected CRC-32 that PNG uses, one table lookup per byte. The table is built on the first
// call; the register starts with all bits set and is inverted at the end, as the format demands.
quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void appendBe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The length counts the data alone, but the checksum covers the type and the data. An empty IEND
// chunk therefore has length 0 and still a checksum over its four letters.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBe32(png, quint32(data.size()));
    QByteArray typed(type);
    typed.append(data);
    png.append(typed);
    appendBe32(png, crc32(typed));
}

// Lowest byte first: 24000 is 0x5DC0, so two bytes come out as C0 5D.
void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A PNG of unfiltered 8-bit RGB rows (each led by its filter byte), deflated at `level`.
QByteArray encodePng(int width, int height, const QByteArray &rows, int level)
{
    QByteArray header;
    appendBe32(header, quint32(width));
    appendBe32(header, quint32(height));
    // Bit depth 8 and colour type 2 (RGB without alpha), then the standard compression and filter
    // methods and no interlacing.
    header.append(char(8)).append(char(2)).append('\0').append('\0').append('\0');

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    // What remains after the prefix is a zlib stream, which is what IDAT must hold.
    appendChunk(out, "IDAT", qCompress(rows, level).mid(4)); // qCompress prefixes the length
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace

QByteArray png(int width, int height)
{
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            // The lower bound of 1 avoids a division by zero for a picture one pixel wide. At
            // width 5 the red values are 0, 63, 127, 191 and 255.
            raw.append(char(255 * x / std::max(1, width - 1)));
            raw.append(char(255 * y / std::max(1, height - 1)));
            raw.append(char(160));
        }
    }
    return encodePng(width, height, raw, -1);
}

QByteArray png(int width, int height, quint32 seed)
{
    width = qMax(1, width);
    height = qMax(1, height);
    // Each base colour lies between 30 and 229. Seed 1000 gives red 30, green 172 and blue 106;
    // towards the bottom right red rises, green fades and blue moves up, all within a byte.
    const int r0 = int(seed % 200) + 30;
    const int g0 = int((seed / 7) % 200) + 30;
    const int b0 = int((seed / 13) % 200) + 30;

    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const double t = double(x + y) / double(width + height);
            raw.append(char(int(r0 + (255 - r0) * t) & 0xFF));
            raw.append(char(int(g0 * (1.0 - t)) & 0xFF));
            raw.append(char(int(b0 + (128 - b0 / 2) * t) & 0xFF));
        }
    }
    return encodePng(width, height, raw, 9);
}

QByteArray wav(int milliseconds, int frequency, int sampleRate)
{
    // Multiplied in 64 bits so that long tones do not overflow. One second at 24000 Hz is 24000
    // samples, 48000 data bytes and a RIFF size of 48036.
    const quint32 samples = quint32(qint64(sampleRate) * milliseconds / 1000);
    const quint32 dataBytes = samples * 2;
    QByteArray out("RIFF");
    appendLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    appendLe(out, 16, 4);
    // Format 1 is PCM, followed by one channel, the sample rate, bytes per second, bytes per
    // sample frame and bits per sample.
    appendLe(out, 1, 2);
    appendLe(out, 1, 2);
    appendLe(out, quint32(sampleRate), 4);
    appendLe(out, quint32(sampleRate) * 2, 4);
    appendLe(out, 2, 2);
    appendLe(out, 16, 2);
    out.append("data");
    appendLe(out, dataBytes, 4);
    for (quint32 i = 0; i < samples; ++i) {
        // The peak is about 9830, well inside 16 bits; negative samples keep their two's
        // complement bits through the casts.
        const double v = std::sin(2 * std::numbers::pi * frequency * i / sampleRate) * 0.3 * 32767;
        appendLe(out, quint32(quint16(qint16(v))), 2);
    }
    return out;
}

QByteArray mp4()
{
    // Runs once per process, so the first caller may wait up to 30 seconds for ffmpeg and the
    // stub, too, is kept once chosen.
    static const QByteArray video = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=duration=2:size=320x240:rate=16"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
        if (ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
        // The explicit length is needed because the text starts with zero bytes, which would
        // otherwise end it.
        QByteArray stub("\x00\x00\x00\x18"
                        "ftypmp42",
                        12);
        stub.append(QByteArray(64, '\0'));
        return stub;
    }();
    return video;
}

QByteArray pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    // The product repeats every 256 bytes, while the shift adds one every 512, so neighbouring
    // 512-byte stretches differ: byte 0 is 0 and byte 512 is 1. The whole repeats after 131072
    // bytes.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 131 + (i >> 9)) & 0xFF);
    return out;
}

} // namespace GeneratedMedia
