// The deadline, abort and redirect rule shared by httpSend and httpSendLarge.
#include "services/net/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

void keepRedirectsInOrigin(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
}

QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request,
                                    QByteArray verb, QByteArray body,
                                    std::chrono::milliseconds deadline, HttpBodyReader readBody)
{
    if (request.hasRawHeader("Authorization"))
        keepRedirectsInOrigin(request);

    QPointer<QNetworkReply> reply = manager->sendCustomRequest(request, verb, body);
    body = QByteArray(); // the manager keeps its own reference while it uploads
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
        result.headers = reply->rawHeaderPairs();
        if (readBody)
            readBody(*reply, result);
    }
    reply->deleteLater();
    co_return result;
}
