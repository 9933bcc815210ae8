#include "services/net/link_redaction.h"

#include <QRegularExpression>

namespace LinkRedaction {

QString redactLinks(const QString &text)
{
    // An address runs until white space or a quote; everything from its first "?" or
    // "#" on is dropped.
    static const QRegularExpression link(QStringLiteral("(https?://[^\\s\"'<>?#]*)[?#][^\\s\"'<>]*"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(link, QStringLiteral("\\1"));
    return result;
}

} // namespace LinkRedaction
