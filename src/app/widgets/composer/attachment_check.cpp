// The content check of a picked attachment.
#include "widgets/composer/attachment_check.h"

#include <QBuffer>
#include <QImageReader>

namespace AttachmentCheck {

// Runs the cheap tests first and returns the first problem found: emptiness, then the kind told by
// the content, and for pictures alone the header's size.
QString problem(const QByteArray &bytes, MediaKind expected)
{
    if (bytes.isEmpty())
        return QStringLiteral("the file is empty");
    if (MediaKinds::contentKind(bytes) != expected) {
        switch (expected) {
        case MediaKind::image:
            return QStringLiteral("the file is not a picture (JPEG, PNG or WebP)");
        case MediaKind::video:
            return QStringLiteral("the file is not a video (MP4, MOV or WebM)");
        case MediaKind::audio:
            return QStringLiteral("the file is not a sound file (WAV, MP3, M4A, OGG or FLAC)");
        }
    }
    if (expected != MediaKind::image)
        return {};
    // QBuffer works on a pointer to a non-const array, so this local must outlive the buffer and
    // the reader.
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return QStringLiteral("the picture cannot be read");
    // Both limits matter: 12000 by 9000 passes the side limit, but its 108 million pixels exceed
    // the 100 million allowed. A picture exactly at a limit is accepted.
    if (size.width() > maxPictureSide || size.height() > maxPictureSide
        || qint64(size.width()) * size.height() > maxPicturePixels)
        return QStringLiteral("the picture is too large (%1 × %2 pixels; at most %3 on a side and %4 megapixels)")
            .arg(size.width())
            .arg(size.height())
            .arg(maxPictureSide)
            .arg(maxPicturePixels / 1000000);
    return {};
}

} // namespace AttachmentCheck
