/*
 * Prepares, binds and runs a statement on a Qt SQL connection, and sorts a failure of either step
 * by SQLite's result code into a busy error or a general one.
 */
#include "services/library/sql_statements.h"

#include <QSqlError>

#include "services/library/database_error.h"

namespace SqlStatements {

// The low byte of an extended code is its primary code: 261 & 0xff is 5, so it counts as busy,
// while 2067 & 0xff is 19 and ends as DatabaseError.
void fail(int code, const QString &reason)
{
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
    if ((code & 0xff) == 5 || (code & 0xff) == 6)
        throw DatabaseBusyError(
            QStringLiteral("The library database is held locked by another program: %1").arg(reason), reason);
    throw DatabaseError(QStringLiteral("The library database reported an error: %1").arg(reason), reason);
}

namespace {
[[noreturn]] void fail(const QSqlError &error)
{
    // An error without a numeric code gives 0 here, and so a plain DatabaseError.
    SqlStatements::fail(error.nativeErrorCode().toInt(),
                        error.databaseText().isEmpty() ? error.text() : error.databaseText());
}
} // namespace

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(query.lastError());
    return query;
}

} // namespace SqlStatements
