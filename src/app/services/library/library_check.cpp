#include "services/library/library_check.h"

#include <QFile>

#include <sqlite3.h>

namespace LibraryCheck {

namespace {
// Runs one statement to its end; each row's first column goes to `row`. SQLite's code.
template<typename Row>
int each(sqlite3 *db, const char *sql, const QStringList &values, Row row)
{
    sqlite3_stmt *statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (int i = 0; code == SQLITE_OK && i < values.size(); ++i)
        code = sqlite3_bind_text16(statement, i + 1, values[i].utf16(), int(values[i].size() * 2), SQLITE_TRANSIENT);
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW)
            row(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}
} // namespace

Findings read(const QString &path, const QStringList &names)
{
    Findings findings;
    sqlite3 *db = nullptr;
    const auto failed = [&](int code) {
        findings.code = code;
        findings.error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        return findings;
    };
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Closed however the read ends.
    struct Close
    {
        sqlite3 *&db;
        ~Close() { sqlite3_close(db); }
    } close{db};
    if (opened != SQLITE_OK)
        return failed(opened);
    // One read: the names are looked for in the pages just checked.
    if (const int code = each(db, "BEGIN", {}, [](const QString &) {}); code != SQLITE_OK)
        return failed(code);
    bool first = true;
    const int checked = each(db, "PRAGMA quick_check(1)", {}, [&](const QString &line) {
        if (first)
            findings.verdict = line.simplified();
        first = false;
    });
    if (checked != SQLITE_OK)
        return failed(checked);
    if (!names.isEmpty() && findings.verdict == QLatin1String("ok")) {
        QByteArray sql("SELECT DISTINCT model_name FROM generations WHERE model_name IN (?");
        for (qsizetype i = 1; i < names.size(); ++i)
            sql += ", ?";
        sql += ")";
        const int looked = each(db, sql.constData(), names, [&](const QString &name) { findings.namesHeld << name; });
        // A file without the column is refused by the library's own probes, with their message.
        if ((looked & 0xff) == SQLITE_BUSY || (looked & 0xff) == SQLITE_LOCKED)
            return failed(looked);
    }
    each(db, "COMMIT", {}, [](const QString &) {});
    return findings;
}

} // namespace LibraryCheck
