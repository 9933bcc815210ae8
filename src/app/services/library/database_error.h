#pragma once

#include <QString>

#include <stdexcept>

// A failure of the library database or its media folder: a file that could not be
// written or removed, a folder that could not be created, an SQLite error. The
// message is a sentence a user can be shown.
class DatabaseError : public std::runtime_error
{
public:
    // reason: the underlying cause alone (SQLite's or the file system's text), for
    // callers that put it into a message of their own.
    explicit DatabaseError(const QString &message, const QString &reason = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_reason(reason.isEmpty() ? message : reason)
    {
    }
    QString message() const { return m_message; }
    QString reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};

// Another program holds the library locked (SQLite's busy or locked answer).
class DatabaseBusyError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Another studio of this user holds the library open (its lock file in the data folder).
class StudioAlreadyOpenError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// The library was used before init() opened it.
class DatabaseStateError : public std::logic_error
{
public:
    DatabaseStateError() : std::logic_error("DatabaseService is not initialized") {}
};
