#include "services/net/http_call.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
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
    default:
        return false;
    }
}

QCoro::Task<HttpReply> httpSend(QNetworkAccessManager *manager, QNetworkRequest request,
                                QByteArray verb, QByteArray body,
                                std::chrono::milliseconds deadline)
{
    if (request.hasRawHeader("Authorization"))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);

    QPointer<QNetworkReply> reply = manager->sendCustomRequest(request, verb, body);
    HttpReply result;

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&result, reply] {
        result.timedOut = true;
        if (reply)
            reply->abort();
    });
    timer.start(deadline);

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();
    if (!reply) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorString = QStringLiteral("Request was cancelled");
        co_return result;
    }

    result.error = reply->error();
    result.errorString = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !result.timedOut)
        result.status = status.toInt();
    if (!result.timedOut) {
        result.body = reply->readAll();
        result.headers = reply->rawHeaderPairs();
    }
    reply->deleteLater();
    co_return result;
}

QCoro::Task<HttpReply> httpGet(QNetworkAccessManager *manager, QNetworkRequest request,
                               std::chrono::milliseconds deadline)
{
    return httpSend(manager, std::move(request), QByteArrayLiteral("GET"), {}, deadline);
}

QCoro::Task<HttpReply> httpPostJson(QNetworkAccessManager *manager, QNetworkRequest request,
                                    QByteArray json, std::chrono::milliseconds deadline)
{
    if (!request.header(QNetworkRequest::ContentTypeHeader).isValid())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return httpSend(manager, std::move(request), QByteArrayLiteral("POST"), std::move(json),
                    deadline);
}
