#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Small generated media for fakes and stand-ins: no files shipped, nothing fetched.
namespace GeneratedMedia {

// An opaque RGB PNG of the given size with a diagonal colour gradient.
QByteArray png(int width, int height);

// An opaque RGB PNG of the given size (at least 1×1): a diagonal gradient whose colours
// follow `seed`, so each seed gives its own picture.
QByteArray png(int width, int height, quint32 seed);

// A 16-bit mono PCM WAV tone.
QByteArray wav(int milliseconds, int frequency = 440, int sampleRate = 24000);

// A short MP4 made with ffmpeg (a test pattern), cached for the process; when ffmpeg is
// missing or fails, a few bytes that at least start like an MP4 file.
QByteArray mp4();

// `size` bytes of a repeating pattern (for payload tests).
QByteArray pattern(qsizetype size);

} // namespace GeneratedMedia
