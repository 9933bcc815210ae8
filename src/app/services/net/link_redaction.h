#pragma once

#include <QString>

// Signed download links carry their credentials in the query. Every text that may be
// shown or logged goes through this first.
namespace LinkRedaction {

// The text with the query and fragment of every http(s) address in it removed.
QString redactLinks(const QString &text);

} // namespace LinkRedaction
