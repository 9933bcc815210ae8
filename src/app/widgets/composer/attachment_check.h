#pragma once

#include <QByteArray>
#include <QString>

#include "services/library/media_kind.h"

// Whether a picked file's bytes are what its slot takes, read from the bytes
// themselves (not the file name): a picture, a video or a sound, and a picture that
// the decoder will open (its size is read from the header, nothing is decoded).
namespace AttachmentCheck {

// Larger pictures are refused before anything decodes them.
inline constexpr int maxPictureSide = 16384;
inline constexpr qint64 maxPicturePixels = qint64(100) * 1000 * 1000;

// Empty when the bytes serve; otherwise why not, as a sentence fragment for the
// "Failed to load …: " notices ("the file is empty").
QString problem(const QByteArray &bytes, MediaKind expected);

} // namespace AttachmentCheck
