#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/record_read_error.h"
#include "services/net/http_call.h"

// Reading the vendor's answers for CloudApiService: the envelope's "data" and "message",
// and the texts of failed exchanges. Reading failures throw RecordReadError, which the
// operations turn into their failure values.
namespace CloudReply {

// The diagnostic line "[CloudApiService] <operation> error: <error>".
void logError(const char *operation, const QString &error);

// No HTTP answer came (connection failure or time-out).
inline bool failed(const HttpReply &reply)
{
    return !reply.answered();
}
// The text of a failed exchange.
QString errorText(const HttpReply &reply);
// Throws the text of a failed exchange when no answer came.
void requireAnswer(const HttpReply &reply);

// The body as a JSON object, or none when it is not one.
std::optional<QJsonObject> bodyObject(const HttpReply &reply);
// The body as a JSON object; throws when it is not one.
QJsonObject requireBody(const HttpReply &reply);

// "data" as an object: none when missing or null; throws when of another type.
std::optional<QJsonObject> dataObject(const QJsonObject &body);
// "data" as a list: empty when missing or null; throws when of another type.
QJsonArray dataList(const QJsonObject &body);
// "data" as an object; throws when missing, null or of another type.
QJsonObject requireData(const QJsonObject &body);

// The body of an answer of status 200; none for another status. Throws the exchange's
// error text when no answer came, and when the body is not a JSON object.
std::optional<QJsonObject> okBody(const HttpReply &reply);

// A plain read: `read(body)` of an answer of status 200, none for another status. When no
// answer came or `read` throws RecordReadError, the failure is logged under `operation`
// and the result is none. `read` returns a T or an optional T.
template<typename T, typename Read>
std::optional<T> readOk(const HttpReply &reply, const char *operation, Read &&read)
{
    try {
        const std::optional<QJsonObject> body = okBody(reply);
        if (!body)
            return std::nullopt;
        return read(*body);
    } catch (const RecordReadError &e) {
        logError(operation, e.message());
        return std::nullopt;
    }
}

// The failure sentence of a status: the body's "message" when it is text, `fallback`
// when the body has none, and "Server error (<status>)" when the body is no JSON object
// or its "message" is not text.
QString statusMessage(const HttpReply &reply, const QString &fallback);

} // namespace CloudReply
