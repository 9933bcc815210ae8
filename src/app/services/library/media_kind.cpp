/*
 * Tells video, audio and picture apart by their leading bytes and gives each kind its noun and
 * file extension. sniff() always answers, letting the caller's flags win and falling back to
 * image, while contentKind() goes by the bytes alone and may answer nothing.
 */
#include "services/library/media_kind.h"

namespace MediaKinds {

MediaKind sniff(const QByteArray &bytes, bool isVideo, bool isAudio)
{
    if (isVideo || (bytes.size() > 8 && bytes.mid(4, 4) == "ftyp"))
        return MediaKind::video;
    if (isAudio || (bytes.size() > 12 && bytes.startsWith("RIFF")))
        return MediaKind::audio;
    return MediaKind::image;
}

std::optional<MediaKind> contentKind(const QByteArray &bytes)
{
    // The size is tested first, as sliced() must not reach past the end.
    const auto at = [&bytes](qsizetype offset, QByteArrayView magic) {
        return bytes.size() >= offset + magic.size() && QByteArrayView(bytes).sliced(offset, magic.size()) == magic;
    };
    // RIFF holds both WebP and WAVE, so the four bytes at offset 8 decide.
    if (at(0, "\xff\xd8\xff") || at(0, "\x89PNG\r\n\x1a\n") || (at(0, "RIFF") && at(8, "WEBP")) || at(0, "GIF87a")
        || at(0, "GIF89a") || (at(0, "BM") && bytes.size() > 26))
        return MediaKind::image;
    if (at(4, "ftyp")) {
        // These audio files also carry "ftyp", so they are picked out before the rest count as
        // video.
        if (at(8, "M4A ") || at(8, "M4B "))
            return MediaKind::audio;
        return bytes.size() > 16 ? std::optional<MediaKind>(MediaKind::video) : std::nullopt;
    }
    if (at(0, "\x1a\x45\xdf\xa3") && bytes.size() > 16)
        return MediaKind::video;
    // The last test wants eleven set bits: 0xff 0xfb passes, while a JPEG's 0xff 0xd8 fails, since
    // 0xd8 & 0xe0 is 0xc0.
    if ((at(0, "RIFF") && at(8, "WAVE")) || at(0, "ID3") || at(0, "OggS") || at(0, "fLaC")
        || (bytes.size() > 16 && uchar(bytes[0]) == 0xff && (uchar(bytes[1]) & 0xe0) == 0xe0))
        return MediaKind::audio;
    return std::nullopt;
}

QString noun(MediaKind kind)
{
    switch (kind) {
    case MediaKind::video:
        return QStringLiteral("video");
    case MediaKind::audio:
        return QStringLiteral("audio");
    case MediaKind::image:
        break;
    }
    return QStringLiteral("picture");
}

QString extension(MediaKind kind, const QByteArray &bytes)
{
    switch (kind) {
    case MediaKind::video:
        return QStringLiteral("mp4");
    case MediaKind::audio:
        return QStringLiteral("wav");
    case MediaKind::image:
        break;
    }
    // Only pictures are named by their bytes; an unrecognised one becomes "jpg".
    const QByteArrayView view(bytes);
    if (view.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (view.startsWith("RIFF") && view.size() >= 12 && view.sliced(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (view.startsWith("GIF87a") || view.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (view.startsWith("BM") && view.size() > 26)
        return QStringLiteral("bmp");
    return QStringLiteral("jpg");
}

QStringList extensions(MediaKind kind)
{
    // Has to list every ending extension() can return for a picture, as removeLeftovers()
    // recognises stored files by this list.
    if (kind == MediaKind::image)
        return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("gif"),
                QStringLiteral("bmp")};
    return {extension(kind)};
}

} // namespace MediaKinds
