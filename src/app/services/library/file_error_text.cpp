#include "services/library/file_error_text.h"

namespace FileErrorText {

QString describe(int, const QString &deviceText)
{
    return deviceText;
}

} // namespace FileErrorText
