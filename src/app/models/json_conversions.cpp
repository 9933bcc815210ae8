/*
 * Turns JSON values into the plain types the records hold. The truncating helpers work on the
 * caller's JsonReader, so a wrong type is only noted there and surfaces when requireOk turns it
 * into an exception; that call belongs after the last read. The text conversions accept a value of
 * any type and don't fail.
 */
#include "models/json_conversions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "models/record_read_error.h"

namespace JsonConversions {

namespace {
template<typename Int>
Int truncateTo(double value)
{
    // Comparisons with NaN are false, so it would slip past both range tests below and reach the
    // cast.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The largest value of a 64-bit integer is not exactly representable as a
    // double, so compare against the first double past the range.
    constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    // The minimum is a power of two, negated, and so exact as a double. For int, 3e9 gives
    // 2147483647 and -2.9 gives -2.
    constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
    if (t >= upper)
        return std::numeric_limits<Int>::max();
    if (t < lower)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(t);
}
} // namespace

qint64 truncateToInt64(double value)
{
    return truncateTo<qint64>(value);
}

int truncateToInt(double value)
{
    return truncateTo<int>(value);
}

QString anyAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Integral numbers are written without an exponent: 1e6 becomes "1000000".
        if (std::isfinite(d) && std::trunc(d) == d)
            return QString::number(d, 'f', 0);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

std::optional<qint64> truncatedInteger(JsonReader &reader, const QString &key)
{
    const auto number = reader.number(key);
    if (!number)
        return std::nullopt;
    return truncateToInt64(*number);
}

std::optional<int> truncatedInt(JsonReader &reader, const QString &key)
{
    const auto number = reader.number(key);
    if (!number)
        return std::nullopt;
    return truncateToInt(*number);
}

std::optional<QString> anyText(const JsonReader &reader, const QString &key)
{
    if (!reader.has(key))
        return std::nullopt;
    return anyAsText(reader.raw().value(key));
}

QString scalarText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Uses the default format, so 1234567 becomes "1.23457e+06".
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

void requireOk(const JsonReader &reader, const char *record)
{
    // The key named is the first one that failed, as the reader keeps no later ones.
    if (!reader.ok())
        throw RecordReadError::wrongType(record, reader.failedKey());
}

std::optional<QByteArray> decodeBase64(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The abort option rejects the whole text at the first illegal character instead of skipping
    // it.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace JsonConversions
