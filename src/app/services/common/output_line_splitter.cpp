/*
 * Cuts a byte stream into lines at "\n", "\r" or "\r\n", keeping the unfinished line and the last
 * carriage return between calls: "a\r" then "\nb" gives "a" once and leaves "b" for finish().
 */
#include "services/common/output_line_splitter.h"

#include <QString>

QStringList OutputLineSplitter::feed(const QByteArray &chunk)
{
    QStringList lines;
    for (const char c : chunk) {
        if (c == '\n' && m_lastWasCarriageReturn) {
            m_lastWasCarriageReturn = false; // the second half of "\r\n"
            continue;
        }
        m_lastWasCarriageReturn = c == '\r';
        if (c == '\n' || c == '\r') {
            // Decoded only once the line is whole, so a UTF-8 character split between chunks
            // survives.
            lines.append(QString::fromUtf8(m_pending));
            m_pending.clear();
        } else {
            m_pending.append(c);
        }
    }
    return lines;
}

QStringList OutputLineSplitter::finish()
{
    if (m_pending.isEmpty())
        return {};
    QStringList lines{QString::fromUtf8(m_pending)};
    m_pending.clear();
    return lines;
}
