#pragma once

#include <QString>
#include <QUrl>

// One console line per event, "[Tag] text". Never pass a token, a password or a
// response body that may carry one; use redactedUrl() for addresses.
namespace Diagnostics {

void log(const char *tag, const QString &text);

// One console line written as given (for the few lines whose tag is not "[Tag] ").
void logLine(const QString &line);

// The address without its query, fragment and user info: signed links and
// stream addresses carry secrets there.
QString redactedUrl(const QUrl &url);

} // namespace Diagnostics
