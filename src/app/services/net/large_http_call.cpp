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
    result.reply = co_await httpExchange(manager, std::move(request), std::move(verb),
                                         std::move(body), deadline, keepBuffer);
    co_return result;
}
