#pragma once

#include <QByteArray>
#include <QStringList>

// Cuts a child process's output into lines as it arrives. Lines end at "\n", "\r\n" or
// a lone "\r"; each is decoded as UTF-8 with malformed sequences replaced, never an error.
class OutputLineSplitter
{
public:
    // The lines completed by this chunk.
    QStringList feed(const QByteArray &chunk);
    // The unfinished last line, if any (at the end of the stream).
    QStringList finish();

private:
    QByteArray m_pending;
    bool m_lastWasCarriageReturn = false;
};
