#include "services/library/sql_statements.h"

#include <QSqlError>

#include "services/library/database_error.h"

namespace SqlStatements {

namespace {
[[noreturn]] void fail(const QSqlError &error)
{
    const QString reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == 5 || code == 6)
        throw DatabaseBusyError(
            QStringLiteral("The library database is held locked by another program: %1").arg(reason), reason);
    throw DatabaseError(QStringLiteral("The library database reported an error: %1").arg(reason), reason);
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
