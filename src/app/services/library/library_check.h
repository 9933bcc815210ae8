// The reads of a library file that grow with it when it is opened (every page checked, every
// generation's model name looked at), made in one read over a read-only connection of their own.
#pragma once

#include <QString>
#include <QStringList>

namespace LibraryCheck {

struct Findings
{
    // SQLite's answer when the file could not be read (0 when it was), and its text.
    int code = 0;
    QString error;
    // The integrity check's first line: "ok" for a whole file.
    QString verdict;
    // Those of the names asked about that some generation's model name holds.
    QStringList namesHeld;
};

// Opens the file read-only (SQLite answers busy at once, as the library's own connection
// does), checks its pages (quick_check) and, with `names`, which of them the generations
// hold, in one read. Touches nothing but the file.
Findings read(const QString &path, const QStringList &names);

} // namespace LibraryCheck
