#pragma once

#include <QByteArray>
#include <QtGlobal>

// Small media files made on the spot, so the stand-ins answer with real formats
// without shipping any.
namespace TestMedia {

// An opaque RGB PNG of the given size: a diagonal gradient whose colours follow `seed`.
QByteArray png(int width, int height, quint32 seed);

// A mono 16-bit PCM WAV file with a sine tone.
QByteArray wav(int milliseconds, int sampleRate = 24000, double frequency = 440.0);

} // namespace TestMedia
