#pragma once

#include <QString>

// The cause of a failed file operation in words a user understands, taken from the
// system's error number (errno) where it names one.
namespace FileErrorText {

// systemError: errno right after the failing call (0 when unknown); deviceText: what
// Qt reported (QFileDevice::errorString()), used when the number names nothing.
QString describe(int systemError, const QString &deviceText = {});

} // namespace FileErrorText
