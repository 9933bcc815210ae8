#include "services/net/large_http_call.h"

#include <QNetworkReply>

#include "services/net/http_exchange.h"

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
    return httpSendLarge(manager, std::move(request), std::move(verb), std::move(body), deadline,
                         LargeHttpArrival());
}

QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request,
                                          QByteArray verb, QByteArray body,
                                          std::chrono::milliseconds deadline,
                                          LargeHttpArrival arrived)
{
    const qint64 limit = answerSizeLimit(request);
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute,
                         limit >= 0 ? std::min(limit, kMaxBuffer) : kMaxBuffer);
    LargeHttpReply result;
    const HttpBodyReader keepBuffer = [&result](QNetworkReply &reply, HttpReply &out) {
        const auto buffer =
            reply.attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
        const qint64 size = reply.bytesAvailable();
        if (buffer && size > kCopyLimit) {
            result.buffer = buffer;
            result.bufferSize = size;
        } else {
            out.body = reply.readAll();
        }
    };
    HttpReplyWatch watch;
    if (arrived) {
        watch = [arrived = std::move(arrived)](QNetworkReply &reply) {
            QNetworkReply *const watched = &reply;
            return QObject::connect(watched, &QNetworkReply::readyRead, watched, [watched, arrived] {
                const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const auto buffer = watched->attribute(QNetworkRequest::DownloadBufferAttribute)
                                        .value<QSharedPointer<char>>();
                const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
                if (status < 200 || status > 299 || !buffer || !length.isValid())
                    return;
                // Nothing is read from the reply, so all that arrived is still available.
                arrived(buffer, watched->bytesAvailable(), length.toLongLong());
            });
        };
    }
    result.reply = co_await httpExchange(manager, std::move(request), std::move(verb),
                                         std::move(body), deadline, keepBuffer, watch);
    co_return result;
}
