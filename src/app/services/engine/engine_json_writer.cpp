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

bool isBase64Char(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
           || u == '=';
}

// Appends `text` to `out` in quotes when it is made only of Base64 characters, in one
// pass and without an intermediate copy; false (and `out` unchanged) otherwise.
bool appendPlainBase64(QByteArray &out, const QString &text)
{
    const qsizetype start = out.size();
    out.reserve(start + text.size() + 4096); // room for the keys that follow
    out.resize(start + text.size() + 2);
    char *to = out.data() + start;
    *to++ = '"';
    const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = from + text.size();
    for (; from != end; ++from) {
        if (!isBase64Char(*from)) {
            out.truncate(start);
            return false;
        }
        *to++ = char(*from);
    }
    *to = '"';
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
    if (text.size() > 256 && appendPlainBase64(m_body, text))
        return;
    m_body.append(scalarJson(text));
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
