/*
 * Produces mock image and voice data without an engine: an image size, a placeholder address, a
 * fixed PNG and a computed WAV tone. The functions share no changing state; placeholderUrl() also
 * reads an environment variable and mockSeed() the clock.
 */
#include "services/engine/offline_mock.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace OfflineMock {

namespace {
constexpr auto kDefaultPlaceholderOrigin = "https://picsum.photos";

// WAV stores its numbers little-endian, so the bytes are converted whatever the host's order.
void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
} // namespace

QSize _dimsForRatio(const QString &aspectRatio)
{
    if (aspectRatio == QLatin1String("16:9"))
        return {1344, 768};
    if (aspectRatio == QLatin1String("9:16"))
        return {768, 1344};
    if (aspectRatio == QLatin1String("4:5"))
        return {896, 1152};
    if (aspectRatio == QLatin1String("1:1"))
        return {1024, 1024};
    return {768, 1344};
}

QUrl placeholderUrl(qint64 seed, QSize size)
{
    QString base = qEnvironmentVariable("VELMORA_PLACEHOLDER_URL").trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultPlaceholderOrigin);
    // Trailing slashes go, so that the path appended below does not begin with a double one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Only the path is a template, so a percent sign in the base is left alone. Seed 42 at
    // 768×1344 gives "/seed/42/768/1344".
    return QUrl(base + QStringLiteral("/seed/%1/%2/%3").arg(seed).arg(size.width()).arg(size.height()));
}

QByteArray builtInPlaceholderPng()
{
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0xcf, 0x50, 0x0f, 0x00, 0x03, 0x81, 0x01, 0x7f,
        0xa4, 0xcc, 0x36, 0x09, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    return QByteArray(reinterpret_cast<const char *>(png), sizeof(png));
}

QByteArray _createMockWavBytes()
{
    constexpr quint32 sampleRate = 24000;
    constexpr quint32 dataBytes = sampleRate * 2;
    QByteArray wav;
    wav.reserve(44 + int(dataBytes));
    wav.append("RIFF");
    // RIFF counts what follows its first 8 bytes: 36 + 48000 = 48036, in a file of 48044.
    appendLe32(wav, 36 + dataBytes);
    wav.append("WAVE");
    wav.append("fmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, sampleRate);
    appendLe32(wav, sampleRate * 2); // bytes per second
    appendLe16(wav, 2);              // block alignment
    appendLe16(wav, 16);             // bits per sample
    wav.append("data");
    appendLe32(wav, dataBytes);
    for (quint32 i = 0; i < sampleRate; ++i) {
        const double value = std::sin(2 * std::numbers::pi * 440 * i / sampleRate) * 0.3 * 32767;
        // Converted through the signed type first, as a negative double has no defined direct
        // conversion to an unsigned one; -9830 is stored as 55706.
        appendLe16(wav, quint16(qint16(std::trunc(value))));
    }
    return wav;
}

qint64 mockSeed()
{
    return QDateTime::currentMSecsSinceEpoch() % 100000;
}

} // namespace OfflineMock
