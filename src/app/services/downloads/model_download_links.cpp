// The file list of a model with its time-limited download links, from the vendor service.
#include "services/downloads/model_download_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "services/downloads/model_download_errors.h"
#include "services/net/api_client.h"
#include "services/session/auth_service.h"
#include "services/common/diagnostics.h"
#include "services/net/link_redaction.h"
#include "services/studio_services.h"

namespace {
constexpr char modelDownloadLinksTag[] = "ModelDownloadService";
// An error text quotes this much of an answer at most.
constexpr qsizetype kQuotedChars = 300;

// The start of an answer's body for an error text: without signed queries, and short.
QString quoted(const QByteArray &body)
{
    // Redacted before it is cut, so that a cut never leaves part of a signed query.
    QString text = LinkRedaction::redactLinks(QString::fromUtf8(body.left(8 * kQuotedChars)));
    if (text.size() > kQuotedChars || body.size() > 8 * kQuotedChars)
        text = text.left(kQuotedChars) + QStringLiteral("… (%1 bytes)").arg(body.size());
    return text;
}

// The sentence for the user about a failed file list: the answer's own "message" when
// it has one, else a plain sentence by what happened.
QString sentenceFor(const HttpReply &reply)
{
    if (!reply.answered())
        return reply.timedOut
                   ? QStringLiteral("The download service did not answer in time.")
                   : QStringLiteral("Could not reach the download service. Check your connection and try again.");
    const QJsonValue message = reply.json().object().value(QStringLiteral("message"));
    if (message.isString() && !message.toString().trimmed().isEmpty()) {
        QString text = LinkRedaction::redactLinks(message.toString().simplified());
        if (text.size() > kQuotedChars)
            text = text.left(kQuotedChars) + QStringLiteral("…");
        return text;
    }
    if (reply.status == 401 || reply.status == 403)
        return QStringLiteral("The download service refused access to this model. Sign in and try again.");
    if (reply.status == 404)
        return QStringLiteral("The download service does not know this model.");
    return QStringLiteral("The download service could not list the model's files. Try again later.");
}

// The "data" of a successful answer, or the error's text.
std::optional<QVariantMap> fileListOf(const HttpReply &reply, QString *error)
{
    if (!reply.answered()) {
        if (error)
            *error = reply.timedOut ? QStringLiteral("The download service did not answer in time.")
                                    : LinkRedaction::redactLinks(reply.errorString);
        return std::nullopt;
    }
    if (reply.status == 200) {
        const QJsonDocument document = reply.json();
        const QJsonObject object = document.object();
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (document.isObject() && object.value(QStringLiteral("success")) == QJsonValue(true) && data.isObject())
            return data.toObject().toVariantMap();
    }
    if (error)
        *error = QStringLiteral("Server returned %1: %2").arg(reply.status).arg(quoted(reply.body));
    return std::nullopt;
}
} // namespace

QCoro::Task<HttpReply> ModelDownloadService::requestFileList(QString id, std::optional<QString> token)
{
    // The id is one path segment, whatever it holds.
    const QString path =
        QStringLiteral("models/%1/download-urls").arg(QString::fromLatin1(QUrl::toPercentEncoding(id)));
    ApiClient::Headers headers;
    if (token)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    co_return co_await m_apiClient->get(path, false, headers);
}

QCoro::Task<QVariantMap> ModelDownloadService::fetchDownloadUrls(QString modelId, std::optional<QString> authToken)
{
    QPointer<ModelDownloadService> self(this);
    const QString id = normalizeModelId(modelId);

    // The token: the one given, else the studio session's current one, else the environment's.
    QPointer<AuthService> session(StudioServices::current().authService());
    bool fromSession = false;
    std::optional<QString> token = authToken;
    if (!token) {
        const QString current = session ? session->accessToken() : QString();
        if (!current.isEmpty()) {
            token = current;
            fromSession = true;
        } else if (qEnvironmentVariableIsSet("TAVERIN_AUTH_TOKEN")) {
            token = qEnvironmentVariable("TAVERIN_AUTH_TOKEN");
        }
    }

    HttpReply reply = co_await requestFileList(id, token);
    if (!self)
        throw std::runtime_error("The download service was closed.");
    if (reply.status == 401 && fromSession && session) {
        const bool renewed = co_await session->refreshTokens();
        if (!self)
            throw std::runtime_error("The download service was closed.");
        if (renewed && session) {
            reply = co_await requestFileList(id, session->accessToken());
            if (!self)
                throw std::runtime_error("The download service was closed.");
        }
    }
    QString firstError;
    if (const auto data = fileListOf(reply, &firstError))
        co_return *data;
    const QString sentence = sentenceFor(reply);

    const QUrl developmentEndpoint = m_options.developmentEndpoint;
    if (developmentEndpoint.isValid() && !developmentEndpoint.isEmpty()) {
        const QUrl address = developmentEndpoint.resolved(QUrl(
            QStringLiteral("/api/v1/models/%1/download-urls").arg(QString::fromLatin1(QUrl::toPercentEncoding(id)))));
        ApiClient::Headers headers;
        if (token)
            headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
        const HttpReply fallback = co_await m_apiClient->getAt(address, headers, m_options.developmentTimeout);
        if (!self)
            throw std::runtime_error("The download service was closed.");
        if (const auto data = fileListOf(fallback, nullptr))
            co_return *data;
    }
    Diagnostics::log(modelDownloadLinksTag, QStringLiteral("Failed to fetch download URLs: ") + firstError);
    throw ModelDownloadErrors::LinksUnavailable(firstError, sentence);
}
