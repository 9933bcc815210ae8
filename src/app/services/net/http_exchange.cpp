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

namespace {
constexpr auto kAnswerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
} // namespace

void limitAnswerSize(QNetworkRequest &request, qint64 bytes)
{
    request.setAttribute(kAnswerLimitAttribute, bytes);
}

qint64 answerSizeLimit(const QNetworkRequest &request)
{
    const QVariant limit = request.attribute(kAnswerLimitAttribute);
    return limit.isValid() ? limit.toLongLong() : -1;
}

QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request,
                                    QByteArray verb, QByteArray body,
                                    std::chrono::milliseconds deadline, HttpBodyReader readBody)
{
    return httpExchange(manager, std::move(request), std::move(verb), std::move(body), deadline,
                        std::move(readBody), HttpReplyWatch());
}

QCoro::Task<HttpReply> httpExchange(QNetworkAccessManager *manager, QNetworkRequest request,
                                    QByteArray verb, QByteArray body,
                                    std::chrono::milliseconds deadline, HttpBodyReader readBody,
                                    HttpReplyWatch watch)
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

    // Too long an answer is cut off as soon as it is announced or received.
    QMetaObject::Connection announced;
    QMetaObject::Connection received;
    if (const qint64 limit = answerSizeLimit(request); limit >= 0) {
        const auto check = [&result, reply, limit](qint64 size) {
            if (size <= limit || result.tooLarge || !reply)
                return;
            result.tooLarge = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                check(length.toLongLong());
        });
        received = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                    [check](qint64 bytes, qint64) { check(bytes); });
    }

    QMetaObject::Connection watched;
    if (watch)
        watched = watch(*reply);

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();
    QObject::disconnect(announced);
    QObject::disconnect(received);
    QObject::disconnect(watched);
    if (!reply) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorString = QStringLiteral("Request was cancelled");
        co_return result;
    }
    if (result.tooLarge) {
        result.error = QNetworkReply::OperationCanceledError;
        result.errorString = QStringLiteral("The answer is larger than its limit");
        reply->deleteLater();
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
