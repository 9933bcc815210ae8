#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

// The pieces of the offline mock that answers image and voice requests when no engine
// can be reached on this computer.
namespace OfflineMock {

// Image size by aspect ratio: "16:9" 1344×768, "9:16" 768×1344, "4:5" 896×1152,
// "1:1" 1024×1024, anything else 768×1344.
QSize _dimsForRatio(const QString &aspectRatio);

// The placeholder-image service (VELMORA_PLACEHOLDER_URL, else the public default)
// with the path "/seed/<seed>/<width>/<height>".
QUrl placeholderUrl(qint64 seed, QSize size);

// A 1×1 PNG of 70 bytes (green, half transparent) used when the placeholder service
// cannot be reached.
QByteArray builtInPlaceholderPng();

// One second of a 440 Hz tone: 16-bit mono PCM WAV at 24 kHz, 48044 bytes.
QByteArray _createMockWavBytes();

// Epoch milliseconds modulo 100000.
qint64 mockSeed();

} // namespace OfflineMock
