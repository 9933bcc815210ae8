/*
 * Turns an errno value into a phrase for the user; a non-zero number decides alone, and Qt's own
 * text is looked at only when the number is 0.
 */
#include "services/library/file_error_text.h"

#include <cerrno>

namespace FileErrorText {

QString describe(int systemError, const QString &deviceText)
{
    switch (systemError) {
    // Only 0 leaves the switch; every other number returns inside it.
    case 0:
        break;
    case ENOSPC:
        return QStringLiteral("no space left on the disk");
    case EDQUOT:
        return QStringLiteral("no space left in the disk quota");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EFBIG:
        return QStringLiteral("the file is larger than the system allows");
    case ENOTDIR:
        return QStringLiteral("a file stands where a folder is needed");
    case EISDIR:
        return QStringLiteral("a folder stands where the file should go");
    case ENOENT:
        return QStringLiteral("the folder does not exist");
    case EIO:
        return QStringLiteral("the disk reported an input/output error");
    default:
        // An unlisted number, such as EMFILE, gets the system's wording, even when deviceText is
        // set.
        return qt_error_string(systemError);
    }
    // Qt says "Unknown error" when it has nothing to say.
    if (!deviceText.isEmpty() && deviceText != QLatin1String("Unknown error"))
        return deviceText;
    // Reached with 0 and a deviceText that is empty or "Unknown error".
    return QStringLiteral("the write stopped before the end");
}

} // namespace FileErrorText
