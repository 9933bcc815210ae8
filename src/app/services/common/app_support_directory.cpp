/*
 * Builds path strings without creating folders; an empty base stays empty, so no path ends up at
 * the root as "/halvex" or "/logs".
 */
#include "services/common/app_support_directory.h"

#include <QStandardPaths>

namespace AppSupportDirectory {

QString path()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/halvex");
}

QString logsPath()
{
    const QString base = path();
    return base.isEmpty() ? QString() : base + QStringLiteral("/logs");
}

} // namespace AppSupportDirectory
