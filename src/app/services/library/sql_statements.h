#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Runs library statements with bound parameters only.
namespace SqlStatements {

// Prepares the statement, binds the values in order and runs it. Throws
// DatabaseError carrying SQLite's message (e.g. "UNIQUE constraint failed: ...").
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// Throws the error for SQLite's answer `code` (its extended code too) with SQLite's text:
// DatabaseBusyError for busy or locked, DatabaseError otherwise.
[[noreturn]] void fail(int code, const QString &reason);

// A null SQL value.
inline QVariant null()
{
    return QVariant();
}

// Text for a NOT NULL column: an empty QString() would otherwise bind as NULL.
inline QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

template<typename T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace SqlStatements
