/*
 * Steps through JSON text once from left to right, decoding the member names and passing over the
 * values without building a tree. jsonMemberOrder() walks the top-level object with
 * forEachMember() and, from inside that callback, walks the wanted member's object the same way.
 * Both walks share one Scanner, so a callback must leave the position just behind the value it was
 * given. A false from any step ends the whole walk.
 */
#include "features/cloud_mode/data/services/json_member_order.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Keeps a reference to the bytes, not a copy, so the array must outlive the scanner.
class Scanner
{
public:
    explicit Scanner(const QByteArray &text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives '\0', which matches no JSON character, so callers can compare without
    // a bounds check.
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    bool expect(char c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // A string token, decoded; false when there is none.
    bool string(QString *out)
    {
        skipSpace();
        const qsizetype start = m_pos;
        if (!skipString())
            return false;
        const QByteArray token = "[" + m_text.mid(start, m_pos - start) + "]";
        const QJsonDocument decoded = QJsonDocument::fromJson(token);
        if (!decoded.isArray())
            return false;
        *out = decoded.array().first().toString();
        return true;
    }

    // Any value; nested objects and lists are skipped whole.
    bool skipValue()
    {
        skipSpace();
        const char c = peek();
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            // Both kinds of bracket share one count: {"a":[1]} runs 1, 2, 1, 0 and ends at the
            // last brace.
            int depth = 0;
            while (!atEnd()) {
                const char d = peek();
                // Strings are passed over whole, so a bracket inside one does not change the
                // depth.
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_pos;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' && peek() != '\n'
               && peek() != '\r' && peek() != '\t')
            ++m_pos;
        // An empty run means the value is absent, as in {"a":,}.
        return m_pos > start;
    }

private:
    bool skipString()
    {
        if (peek() != '"')
            return false;
        ++m_pos;
        while (!atEnd()) {
            const char c = m_text.at(m_pos++);
            // The escaped character is skipped, so \" does not end the string. A backslash as the
            // last byte moves the position past the end, which atEnd() covers with >=.
            if (c == '\\')
                ++m_pos;
            else if (c == '"')
                return true;
        }
        return false;
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

// Calls `onMember(name)` for each member of the object at the scanner's position; the
// callback reads (or skips) the value itself.
template<typename OnMember>
bool forEachMember(Scanner &scanner, OnMember onMember)
{
    if (!scanner.expect('{'))
        return false;
    scanner.skipSpace();
    // The loop below demands a name first, so an empty object is settled here.
    if (scanner.peek() == '}')
        return scanner.expect('}');
    while (true) {
        QString name;
        if (!scanner.string(&name) || !scanner.expect(':') || !onMember(name))
            return false;
        scanner.skipSpace();
        // After a comma the loop requires another name, so {"a":1,} fails.
        if (scanner.peek() == ',') {
            scanner.expect(',');
            continue;
        }
        return scanner.expect('}');
    }
}

} // namespace

QStringList jsonMemberOrder(const QByteArray &document, const QString &member)
{
    Scanner scanner(document);
    QStringList names;
    const bool ok = forEachMember(scanner, [&](const QString &name) {
        scanner.skipSpace();
        if (name != member || scanner.peek() != '{')
            return scanner.skipValue();
        // A repeated member replaces the earlier one, as in QJsonObject.
        names.clear();
        return forEachMember(scanner, [&](const QString &inner) {
            if (!names.contains(inner))
                names.push_back(inner);
            return scanner.skipValue();
        });
    });
    // Names gathered before a failure are dropped rather than returned as a partial order.
    return ok ? names : QStringList();
}
