/*
 * Prints through qDebug() with noquote(), which leaves out quotation marks and escapes.
 */
#include "services/common/diagnostics.h"

#include <QDebug>

namespace Diagnostics {

void log(const char *tag, const QString &text)
{
    // Both arguments are filled in one pass, so a "%1" inside the text stays as it is.
    qDebug().noquote() << QStringLiteral("[%1] %2").arg(QLatin1String(tag), text);
}

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

QString redactedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace Diagnostics
