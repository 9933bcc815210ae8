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

QString extension(MediaKind kind)
{
    switch (kind) {
    case MediaKind::video:
        return QStringLiteral("mp4");
    case MediaKind::audio:
        return QStringLiteral("wav");
    case MediaKind::image:
        break;
    }
    return QStringLiteral("jpg");
}

} // namespace MediaKinds
