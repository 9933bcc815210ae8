#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Strict reading of one JSON object: a key may be absent, null or of the expected
// type; any other type makes the whole read fail (ok() turns false) while the
// getters go on answering "absent", so a factory can read every field and then
// check ok() once.
class JsonReader
{
public:
    explicit JsonReader(const QJsonObject &object) : m_object(object) {}

    std::optional<QString> string(const QString &key);
    std::optional<double> number(const QString &key);
    // A number without a fractional part; 3.5 is a type error.
    std::optional<qint64> integer(const QString &key);
    std::optional<bool> boolean(const QString &key);
    std::optional<QJsonObject> object(const QString &key);
    std::optional<QJsonArray> array(const QString &key);

    // The value with a default for absent or null.
    QString stringOr(const QString &key, const QString &fallback = {});
    double numberOr(const QString &key, double fallback);
    qint64 integerOr(const QString &key, qint64 fallback);
    bool booleanOr(const QString &key, bool fallback);

    bool has(const QString &key) const;
    bool ok() const { return m_ok; }
    // The first key whose value was of the wrong type, for diagnostics.
    QString failedKey() const { return m_failedKey; }
    const QJsonObject &raw() const { return m_object; }

private:
    // The value when present and not null; std::nullopt otherwise.
    std::optional<QJsonValue> present(const QString &key) const;
    void fail(const QString &key);

    QJsonObject m_object;
    bool m_ok = true;
    QString m_failedKey;
};
