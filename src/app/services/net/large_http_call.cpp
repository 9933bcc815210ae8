#include "services/net/large_http_call.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace {
// A lying Content-Length must not make Qt reserve gigabytes.
constexpr qint64 kMaxBuffer = qint64(1) << 30;
// Answers up to this size are copied into reply.body.
constexpr qint64 kCopyLimit = 1024 * 1024;
} // namespace

QByteArray LargeHttpReply::body() const
{
    if (!buffer)
        return reply.body;
    return QByteArray::fromRawData(buffer.data(), bufferSize);
}

QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request,
                                          QByteArray verb, QByteArray body,
                                          std::chrono::milliseconds deadline)
{
    if (request.hasRawHeader("Authorization"))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, kMaxBuffer);

    QPointer<QNetworkReply> reply = manager->sendCustomRequest(request, verb, body);
    body = QByteArray(); // the manager keeps its own reference while it uploads
    LargeHttpReply result;

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&result, reply] {
        result.reply.timedOut = true;
        if (reply)
            reply->abort();
    });
    timer.start(deadline);

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();
    if (!reply) {
        result.reply.error = QNetworkReply::OperationCanceledError;
        result.reply.errorString = QStringLiteral("Request was cancelled");
        co_return result;
    }

    HttpReply &out = result.reply;
    out.error = reply->error();
    out.errorString = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !out.timedOut)
        out.status = status.toInt();
    if (!out.timedOut) {
        out.headers = reply->rawHeaderPairs();
        const auto buffer =
            reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
        const qint64 size = reply->bytesAvailable();
        if (buffer && size > kCopyLimit) {
            result.buffer = buffer;
            result.bufferSize = size;
        } else {
            out.body = reply->readAll();
        }
    }
    reply->deleteLater();
    co_return result;
}
