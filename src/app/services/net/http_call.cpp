/*
 * Sends plain HTTP calls under a deadline and helps to read their outcome. The GET and POST
 * shorthands go through httpSend, which hands the request to httpExchange with a reader that
 * copies the whole body into the HttpReply. Failures come back as fields of that reply, so callers
 * look at its status, error and flags before using the body.
 */
#include "services/net/http_call.h"

#include "services/net/http_exchange.h"

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        // Names match in any case; of repeated headers the first in the list wins.
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

QJsonDocument HttpReply::json() const
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    // An abort at the deadline ends as OperationCanceledError and so lands here, not among the
    // connection errors.
    default:
        return false;
    }
}

QCoro::Task<HttpReply> httpSend(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                QByteArray body, std::chrono::milliseconds deadline)
{
    // httpExchange skips this reader after a timeout or an answer over its limit, so the body
    // stays empty then.
    return httpExchange(manager, std::move(request), std::move(verb), std::move(body), deadline,
                        [](QNetworkReply &reply, HttpReply &out) { out.body = reply.readAll(); });
}

QCoro::Task<HttpReply> httpGet(QNetworkAccessManager *manager, QNetworkRequest request,
                               std::chrono::milliseconds deadline)
{
    return httpSend(manager, std::move(request), QByteArrayLiteral("GET"), {}, deadline);
}

QCoro::Task<HttpReply> httpPostJson(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray json,
                                    std::chrono::milliseconds deadline)
{
    // A content type the caller has already set is kept.
    if (!request.header(QNetworkRequest::ContentTypeHeader).isValid())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return httpSend(manager, std::move(request), QByteArrayLiteral("POST"), std::move(json), deadline);
}
