/*
 * Runs SQL directly on the SQLite connection that Qt's driver holds open, and reads the columns in
 * place. A rows object gets its statement from a pool or prepares its own, binds the values and
 * steps at once to the first row, which the first next() then hands out. On destruction the
 * statement goes back to the pool reset, or is finalized when there is no pool. The pool tracks
 * both idle and lent statements, so closing it can finalize them all; afterwards its rows must not
 * touch theirs.
 */
#include "services/library/sqlite_rows.h"

#include <QMetaType>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <utility>

#include "services/library/database_error.h"
#include "services/library/sql_statements.h"

namespace {
// The message belongs to the latest call on the connection, so it has to be read before another
// call replaces it.
[[noreturn]] void failOn(sqlite3 *db, int code)
{
    SqlStatements::fail(code, QString::fromUtf8(sqlite3_errmsg(db)));
}

// Binds one value by its stored type; the index counts from 1, as SQLite's parameters do.
// SQLITE_TRANSIENT makes SQLite copy texts and blobs during the call, so the value need not
// outlive it.
void bind(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value)
{
    int code = SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        code = sqlite3_bind_null(statement, index);
        break;
    case QMetaType::QString: {
        // As the SQL driver binds it: a null text is NULL.
        const QString &text = *static_cast<const QString *>(value.constData());
        // The length is in bytes, not characters: "abc" is passed as 6.
        code = text.isNull()
                   ? sqlite3_bind_null(statement, index)
                   : sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        code = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        code = sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Booleans are bound as integers too, true as 1 and false as 0.
        code = sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    default:
        // Other types go in as their text form. The temporary string lives until the bind call has
        // returned, by which time SQLite has its copy.
        code = value.isNull() ? sqlite3_bind_null(statement, index)
                              : sqlite3_bind_text16(statement, index, value.toString().utf16(),
                                                    int(value.toString().size() * 2), SQLITE_TRANSIENT);
        break;
    }
    if (code != SQLITE_OK)
        failOn(db, code);
}
} // namespace

void SqliteRows::Pool::closeAll()
{
    // Goes through every statement, lent or idle; the idle ones are in m_all as well, so
    // finalizing m_idle too would free them twice.
    for (sqlite3_stmt *statement : std::as_const(m_all))
        sqlite3_finalize(statement);
    m_all.clear();
    m_idle.clear();
    m_closed = true;
}

// A statement leaves m_idle while it is lent but stays in m_all. Two live rows objects with the
// same text therefore get two statements, and both may later lie idle under that one key.
sqlite3_stmt *SqliteRows::Pool::take(const QString &sql)
{
    const auto it = m_idle.find(sql);
    if (it != m_idle.end()) {
        sqlite3_stmt *statement = *it;
        m_idle.erase(it);
        return statement;
    }
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &statement,
                                          nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        failOn(m_db, code);
    }
    m_all.insert(statement);
    return statement;
}

void SqliteRows::Pool::giveBack(const QString &sql, sqlite3_stmt *statement)
{
    // closeAll() has already finalized this statement, so its pointer must not be used again.
    if (m_closed)
        return;
    // The reset ends the run, even one left before its last row, so that it holds no read open.
    // Its result is not needed: it repeats the error of the last step.
    sqlite3_reset(statement);
    // A reset keeps the bound values; without this a later run that binds fewer would see the old
    // ones.
    sqlite3_clear_bindings(statement);
    m_idle.insert(sql, statement);
}

sqlite3 *SqliteRows::handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is checked before the cast below, which reads the variant's storage as an
    // sqlite3 pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("The library database is not open through SQLite."));
    // The driver must run the very SQLite the studio calls: a copy of its own (another
    // version) would not understand this connection.
    QSqlQuery source(db);
    if (!source.exec(QStringLiteral("SELECT sqlite_source_id()")) || !source.next()
        || source.value(0).toString() != QLatin1String(sqlite3_sourceid()))
        throw DatabaseError(QStringLiteral("Qt's SQLite driver runs another SQLite than the studio was built with."));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteRows::SqliteRows(std::shared_ptr<Pool> pool, const QString &sql, const QVariantList &values)
    : m_pool(std::move(pool)), m_sql(sql)
{
    if (!m_pool || m_pool->isClosed())
        throw DatabaseStateError();
    m_db = m_pool->m_db;
    m_statement = m_pool->take(sql);
    start(values);
}

SqliteRows::SqliteRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
    : m_db(handleOf(db)), m_sql(sql)
{
    const int code = sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * 2), &m_statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        failOn(m_db, code);
    }
    start(values);
}

// The source is left without a statement, so its destructor gives nothing back. The pending flag
// moves along, or the first row, already stepped to, would be skipped.
SqliteRows::SqliteRows(SqliteRows &&other) noexcept
    : m_pool(std::move(other.m_pool)), m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)),
      m_sql(std::move(other.m_sql)), m_pending(other.m_pending), m_done(other.m_done)
{
}

SqliteRows::~SqliteRows()
{
    release();
}

void SqliteRows::release()
{
    if (!m_statement)
        return;
    if (m_pool)
        m_pool->giveBack(m_sql, m_statement);
    else
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

void SqliteRows::start(const QVariantList &values)
{
    try {
        // A parameter with no value stays NULL; a value beyond the last parameter makes the bind
        // fail and throws.
        for (int i = 0; i < values.size(); ++i)
            bind(m_db, m_statement, i + 1, values[i]);
        // For a result of two rows, this steps to row one, the first outside next() only clears
        // the flag, the second steps to row two and the third returns false.
        m_pending = next();
        m_done = !m_pending;
    } catch (...) {
        // A constructor that throws runs no destructor: the statement goes back here.
        release();
        throw;
    }
}

bool SqliteRows::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    // Checked before the step, since closing the pool has finalized the statement.
    if (m_pool && m_pool->isClosed())
        throw DatabaseStateError();
    // Stepping a finished statement again would start it over from its first row, so the end is
    // remembered.
    if (m_done || !m_statement)
        return false;
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    // Set before the failure is thrown too, so a next() after an error returns false rather than
    // running the statement again.
    m_done = true;
    if (code == SQLITE_DONE)
        return false;
    failOn(m_db, code);
}

int SqliteRows::type(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

bool SqliteRows::isNull(int column) const
{
    return type(column) == SQLITE_NULL;
}

qint64 SqliteRows::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QByteArrayView SqliteRows::utf8(int column) const
{
    // The text is fetched before its size: fetching may convert the value, and the byte count then
    // applies to the converted form. NULL gives a null pointer and an empty view.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, text ? sqlite3_column_bytes(m_statement, column) : 0);
}

QStringView SqliteRows::utf16(int column) const
{
    const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(m_statement, column));
    // SQLite counts bytes and the view counts 16-bit units, hence the half: 6 bytes are 3 units.
    return QStringView(text, text ? sqlite3_column_bytes16(m_statement, column) / 2 : 0);
}

QVariant SqliteRows::value(int column) const
{
    // The type is asked for first because it is no longer defined once an accessor has converted
    // the column.
    switch (type(column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(integer(column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT:
        return QVariant(utf16(column).toString());
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        // SQLite returns a null pointer for a zero-length blob; that becomes an empty QByteArray
        // in a valid QVariant, still distinct from NULL.
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(m_statement, column)));
    }
    default:
        return QVariant();
    }
}
