#pragma once

#include <QJsonArray>
#include <QList>

#include <optional>

#include "models/json_reader.h"
#include "models/record_read_error.h"

// Reading nested records and lists of records with the records' own fromJson.
namespace NestedRecords {

template<typename Record>
std::optional<Record> object(JsonReader &reader, const QString &key)
{
    const auto json = reader.object(key);
    if (!json)
        return std::nullopt;
    return Record::fromJson(*json);
}

// Every element must be an object; throws RecordReadError naming the record otherwise.
template<typename Record>
QList<Record> list(JsonReader &reader, const QString &key, const char *record)
{
    QList<Record> records;
    const auto array = reader.array(key);
    if (!array)
        return records;
    records.reserve(array->size());
    for (const QJsonValue &element : *array) {
        if (!element.isObject())
            throw RecordReadError::wrongType(record, key);
        records.append(Record::fromJson(element.toObject()));
    }
    return records;
}

} // namespace NestedRecords
