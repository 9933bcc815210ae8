#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a generation's media bytes are, which decides the media file's extension.
enum class MediaKind { video, audio, image };

namespace MediaKinds {
// Video when flagged or when bytes 4..7 spell "ftyp" (more than 8 bytes); else audio
// when flagged or when the bytes open with "RIFF" (more than 12 bytes); else image.
MediaKind sniff(const QByteArray &bytes, bool isVideo, bool isAudio);
// What the bytes' own signature says they are: a picture (JPEG, PNG, WebP, GIF, BMP),
// a video (an ISO media "ftyp" box that is not audio-only, Matroska/WebM) or a sound
// (RIFF WAVE, MP3, Ogg, FLAC, an "M4A " box); none for anything else, empty bytes
// included.
std::optional<MediaKind> contentKind(const QByteArray &bytes);
// "picture", "video" or "audio", for messages.
QString noun(MediaKind kind);
// "mp4", "wav", or for an image the extension its bytes' signature names ("png", "jpg",
// "webp", "gif", "bmp"; "jpg" when they name none). The bytes are stored as they are.
QString extension(MediaKind kind, const QByteArray &bytes = {});
// Every extension the store may give a kind's files, the one for no bytes first.
QStringList extensions(MediaKind kind);
} // namespace MediaKinds
