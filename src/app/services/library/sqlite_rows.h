// The rows of one library statement read through SQLite's own statement API: a column's value
// is read where SQLite holds it, with no QVariant made for each column of each row.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Move-only. Made over a connection's Pool, it takes a statement the pool has prepared
// before for the same text (or prepares one) and gives it back when it goes; made over a
// QSqlDatabase alone, it prepares its own. Making it runs the statement up to its first
// row, so SQLite's busy answer comes there (DatabaseBusyError, as SqlStatements::run).
class SqliteRows
{
public:
    // The prepared statements of one connection, kept for reuse. closeAll() finalizes every
    // one (those in use too, whose rows then throw DatabaseStateError): call it before the
    // connection closes, which SQLite refuses while a statement is left.
    class Pool
    {
    public:
        explicit Pool(sqlite3 *db) : m_db(db) {}
        ~Pool() { closeAll(); }
        Pool(const Pool &) = delete;
        Pool &operator=(const Pool &) = delete;
        void closeAll();
        bool isClosed() const { return m_closed; }

    private:
        friend class SqliteRows;
        sqlite3_stmt *take(const QString &sql);
        void giveBack(const QString &sql, sqlite3_stmt *statement);

        sqlite3 *m_db;
        bool m_closed = false;
        QMultiHash<QString, sqlite3_stmt *> m_idle;
        QSet<sqlite3_stmt *> m_all;
    };

    // The SQLite connection under an open QSQLITE database. Throws DatabaseError when the
    // driver's connection is not one of the SQLite library the studio is built with.
    static sqlite3 *handleOf(const QSqlDatabase &db);

    SqliteRows(std::shared_ptr<Pool> pool, const QString &sql, const QVariantList &values = {});
    SqliteRows(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
    SqliteRows(SqliteRows &&other) noexcept;
    SqliteRows &operator=(SqliteRows &&other) = delete;
    SqliteRows(const SqliteRows &) = delete;
    ~SqliteRows();

    // Moves to the next row (the first on the first call); false after the last. Throws
    // DatabaseError (DatabaseBusyError for busy or locked) when SQLite fails, and
    // DatabaseStateError when the connection closed meanwhile.
    bool next();

    // The current row's columns, from 0. type(): SQLite's fundamental type (SQLITE_TEXT …).
    int type(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    // A text column's bytes as UTF-8 (a number as its digits; a blob as it is); valid until
    // the row moves on or another accessor reads the same column in another form.
    QByteArrayView utf8(int column) const;
    // The same as UTF-16 in the machine's byte order (a blob's bytes taken as such).
    QStringView utf16(int column) const;
    // The column as the SQL driver gives it: qlonglong, double, QString, QByteArray, or an
    // invalid QVariant for NULL (for a record's own strict reader of QVariants).
    QVariant value(int column) const;

private:
    void start(const QVariantList &values);
    void release();

    std::shared_ptr<Pool> m_pool;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
    bool m_pending = false;
    bool m_done = false;
};
