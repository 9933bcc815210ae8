/*
 * Reads an HTTP reply in stages: was there an answer, does the status fit, does the body parse,
 * and what does "data" hold. Helpers that return an optional hand absence back quietly, and the
 * require functions build on them to turn the same absence into a RecordReadError. Logging stays
 * separate, so a thrown text reaches the log only where a caller catches it.
 */
#include "features/cloud_mode/data/services/cloud_reply.h"

#include <QJsonDocument>

#include "services/common/diagnostics.h"

namespace CloudReply {

void logError(const char *operation, const QString &error)
{
    Diagnostics::log("CloudApiService", QStringLiteral("%1 error: %2").arg(QLatin1String(operation), error));
}

QString errorText(const HttpReply &reply)
{
    // Tested before errorString, so a time-out gets this fixed sentence even when errorString is
    // filled too.
    if (reply.timedOut)
        return QStringLiteral("The request timed out");
    if (!reply.errorString.isEmpty())
        return reply.errorString;
    return QStringLiteral("No answer from the server");
}

void requireAnswer(const HttpReply &reply)
{
    if (failed(reply))
        throw RecordReadError(errorText(reply));
}

std::optional<QJsonObject> bodyObject(const HttpReply &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    // An empty body fails to parse, and a top-level list parses but is no object; both give none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject requireBody(const HttpReply &reply)
{
    auto body = bodyObject(reply);
    if (!body)
        throw RecordReadError(QStringLiteral("the answer is not a JSON object"));
    return *body;
}

std::optional<QJsonObject> dataObject(const QJsonObject &body)
{
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return std::nullopt;
    if (!data.isObject())
        throw RecordReadError(QStringLiteral("\"data\" is not an object"));
    return data.toObject();
}

QJsonArray dataList(const QJsonObject &body)
{
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return {};
    if (!data.isArray())
        throw RecordReadError(QStringLiteral("\"data\" is not a list"));
    return data.toArray();
}

QJsonObject requireData(const QJsonObject &body)
{
    const auto data = dataObject(body);
    if (!data)
        throw RecordReadError(QStringLiteral("\"data\" is missing"));
    return *data;
}

std::optional<QJsonObject> okBody(const HttpReply &reply)
{
    requireAnswer(reply);
    // Reached only with an answer in hand, so none always means another status; 201 counts as one.
    if (reply.status != 200)
        return std::nullopt;
    return requireBody(reply);
}

QString statusMessage(const HttpReply &reply, const QString &fallback)
{
    const QString serverError = QStringLiteral("Server error (%1)").arg(reply.status);
    const auto body = bodyObject(reply);
    if (!body)
        return serverError;
    const QJsonValue message = body->value(QStringLiteral("message"));
    // An empty string is text too and is returned as it stands, without the fallback.
    if (message.isString())
        return message.toString();
    if (message.isUndefined() || message.isNull())
        return fallback;
    return serverError;
}

} // namespace CloudReply
