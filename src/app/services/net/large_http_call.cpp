#include "services/net/large_http_call.h"

#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include "services/common/large_memory.h"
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
    // As soon as the buffer shows, a worker backs its pages with memory ahead of Qt's
    // network thread, so that thread takes no page faults while it writes the answer.
    const HttpReplyWatch watch = [arrived = std::move(arrived)](QNetworkReply &reply) {
        QNetworkReply *const watched = &reply;
        return QObject::connect(watched, &QNetworkReply::readyRead, watched,
                                [watched, arrived, populating = false]() mutable {
            const auto buffer = watched->attribute(QNetworkRequest::DownloadBufferAttribute)
                                    .value<QSharedPointer<char>>();
            const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
            if (!buffer || !length.isValid())
                return;
            // Nothing is read from the reply, so all that arrived is still available.
            const qint64 written = watched->bytesAvailable();
            if (!populating && length.toLongLong() - written > kCopyLimit) {
                populating = true;
                (void)QtConcurrent::run([buffer, written, size = length.toLongLong()] {
                    LargeMemory::populate(buffer.data() + written, size - written);
                });
            }
            const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (arrived && status >= 200 && status <= 299)
                arrived(buffer, written, length.toLongLong());
        });
    };
    result.reply = co_await httpExchange(manager, std::move(request), std::move(verb),
                                         std::move(body), deadline, keepBuffer, watch);
    co_return result;
}
