#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "services/http_call.h"

// Reading the vendor's answers for CloudApiService: the envelope's "data" and "message",
// and the texts of failed exchanges. Reading failures throw RecordReadError, which the
// operations turn into their failure values.
namespace CloudReply {

// No HTTP answer came (connection failure or time-out).
inline bool failed(const HttpReply &reply) { return !reply.answered(); }
// The text of a failed exchange.
QString errorText(const HttpReply &reply);

// The body as a JSON object, or none when it is not one.
std::optional<QJsonObject> bodyObject(const HttpReply &reply);
// The body as a JSON object; throws when it is not one.
QJsonObject requireBody(const HttpReply &reply);

// "data" as an object: none when missing or null; throws when of another type.
std::optional<QJsonObject> dataObject(const QJsonObject &body);
// "data" as a list: empty when missing or null; throws when of another type.
QJsonArray dataList(const QJsonObject &body);

// The failure sentence of a status: the body's "message" when it is text, `fallback`
// when the body has none, and "Server error (<status>)" when the body is no JSON object
// or its "message" is not text.
QString statusMessage(const HttpReply &reply, const QString &fallback);

} // namespace CloudReply
