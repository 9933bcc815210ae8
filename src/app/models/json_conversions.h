#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

#include "models/json_reader.h"

// Conversions shared by the records' fromJson readers, on top of JsonReader's
// "absent, null or of this type" rule.
namespace JsonConversions {

// A number cut toward zero; values beyond the target range saturate (a cast of an
// out-of-range double is undefined behaviour).
qint64 truncateToInt64(double value);
int truncateToInt(double value);

// The value as text: a string unchanged, a number in its shortest decimal form
// (integral numbers as their digits), a flag as "true"/"false", null as "null",
// arrays and objects as compact JSON.
QString anyAsText(const QJsonValue &value);

// A string unchanged, a number with six significant digits, a flag as "true"/"false";
// anything else (null, arrays, objects) as empty text. The provisioning records' rule.
QString scalarText(const QJsonValue &value);

// Any JSON number, truncated; a value of another type fails the reader.
std::optional<qint64> truncatedInteger(JsonReader &reader, const QString &key);
std::optional<int> truncatedInt(JsonReader &reader, const QString &key);

// Any present, non-null value as text (never fails the reader).
std::optional<QString> anyText(const JsonReader &reader, const QString &key);

// Throws RecordReadError when the reader saw a value of the wrong type.
void requireOk(const JsonReader &reader, const char *record);

// Base64 text decoded strictly; std::nullopt for empty or invalid text.
std::optional<QByteArray> decodeBase64(const QString &text);

} // namespace JsonConversions
