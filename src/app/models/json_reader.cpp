/*
 * Reads typed values from a JSON object without throwing. The typed getters go through present(),
 * return nothing for an absent or null key, and report a wrong type to fail(), so a caller can
 * read a whole record and check ok() once at the end. Since both cases return nothing, only the
 * reader's state tells a missing value from a bad one.
 */
#include "models/json_reader.h"

#include <cmath>

std::optional<QJsonValue> JsonReader::present(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

void JsonReader::fail(const QString &key)
{
    // Only the first failure records its key; later ones leave it as it is.
    if (m_ok)
        m_failedKey = key;
    m_ok = false;
}

bool JsonReader::has(const QString &key) const
{
    return present(key).has_value();
}

std::optional<QString> JsonReader::string(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(key);
        return std::nullopt;
    }
    return value->toString();
}

std::optional<double> JsonReader::number(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        fail(key);
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<qint64> JsonReader::integer(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    const double d = value->toDouble();
    if (!value->isDouble() || !std::isfinite(d) || std::trunc(d) != d) {
        fail(key);
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

std::optional<bool> JsonReader::boolean(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(key);
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<QJsonObject> JsonReader::object(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        fail(key);
        return std::nullopt;
    }
    return value->toObject();
}

std::optional<QJsonArray> JsonReader::array(const QString &key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        fail(key);
        return std::nullopt;
    }
    return value->toArray();
}

// The fallback also stands in for a value of the wrong type, but the reader has failed by then.
QString JsonReader::stringOr(const QString &key, const QString &fallback)
{
    return string(key).value_or(fallback);
}

double JsonReader::numberOr(const QString &key, double fallback)
{
    return number(key).value_or(fallback);
}

qint64 JsonReader::integerOr(const QString &key, qint64 fallback)
{
    return integer(key).value_or(fallback);
}

// A stored false is a value and is kept, even when the fallback is true.
bool JsonReader::booleanOr(const QString &key, bool fallback)
{
    return boolean(key).value_or(fallback);
}
