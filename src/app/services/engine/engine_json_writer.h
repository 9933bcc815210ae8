#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Writes one compact JSON object with its keys in the order they are added (the
// engine's request bodies list them in a fixed order; QJsonObject would sort them).
// Media text made only of Base64 characters is copied without an escaping pass, so a
// request carrying tens of megabytes costs one copy.
class EngineJsonWriter
{
public:
    void add(const QString &key, const QJsonValue &value);
    void addText(const QString &key, const QString &text);
    void addNull(const QString &key);
    // A real number, written with a decimal point also when it is whole (3.0, not 3).
    void addReal(const QString &key, double value);
    // The finished object; the writer is empty afterwards.
    QByteArray finish();

    // Total characters of text added so far (to decide whether to build off the loop).
    qsizetype size() const { return m_body.size(); }

private:
    void beginMember(const QString &key);

    QByteArray m_body;
};
