#pragma once

#include <QString>

#include <stdexcept>

// A JSON object or database row that does not have the shape its record expects
// (a key of the wrong type, a missing column). Readers throw it; the service that
// asked for the record decides what a failed read means for its caller.
class RecordReadError : public std::runtime_error
{
public:
    explicit RecordReadError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    // The record's name and the offending key, e.g. "CloudModel: \"sizeGB\" has the wrong type".
    static RecordReadError wrongType(const char *record, const QString &key)
    {
        return RecordReadError(QStringLiteral("%1: \"%2\" has the wrong type").arg(QLatin1String(record), key));
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
