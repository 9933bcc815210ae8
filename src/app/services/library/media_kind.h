#pragma once

#include <QByteArray>
#include <QString>

// What a generation's media bytes are, which decides the media file's extension.
enum class MediaKind { video, audio, image };

namespace MediaKinds {
// Video when flagged or when bytes 4..7 spell "ftyp" (more than 8 bytes); else audio
// when flagged or when the bytes open with "RIFF" (more than 12 bytes); else image.
MediaKind sniff(const QByteArray &bytes, bool isVideo, bool isAudio);
// "mp4", "wav" or "jpg" (an image keeps its bytes whatever their encoding).
QString extension(MediaKind kind);
} // namespace MediaKinds
