#include "services/engine/engine_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <utility>

namespace {
// The JSON text of one value, through Qt's own writer (escaping, number forms).
QByteArray scalarJson(const QJsonValue &value)
{
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isPlainBase64(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '+' || u == '/' || u == '=';
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

void EngineJsonWriter::beginMember(const QString &key)
{
    m_body.append(m_body.isEmpty() ? '{' : ',');
    m_body.append(scalarJson(key));
    m_body.append(':');
}

void EngineJsonWriter::add(const QString &key, const QJsonValue &value)
{
    if (value.isString()) {
        addText(key, value.toString());
        return;
    }
    beginMember(key);
    m_body.append(scalarJson(value));
}

void EngineJsonWriter::addText(const QString &key, const QString &text)
{
    beginMember(key);
    if (text.size() > 256 && isPlainBase64(text)) {
        m_body.reserve(m_body.size() + text.size() + 2);
        m_body.append('"');
        m_body.append(text.toLatin1());
        m_body.append('"');
    } else {
        m_body.append(scalarJson(text));
    }
}

void EngineJsonWriter::addNull(const QString &key)
{
    beginMember(key);
    m_body.append("null");
}

void EngineJsonWriter::addReal(const QString &key, double value)
{
    beginMember(key);
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 1e15)
        m_body.append(QByteArray::number(value, 'f', 1));
    else
        m_body.append(scalarJson(value));
}

QByteArray EngineJsonWriter::finish()
{
    if (m_body.isEmpty())
        return QByteArrayLiteral("{}");
    m_body.append('}');
    return std::exchange(m_body, QByteArray());
}
