#include "services/net/large_http_call.h"

#include <QNetworkReply>

#include <QCoro/QCoroTimer>

#include "services/common/media_codec.h"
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

QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, std::chrono::milliseconds deadline)
{
    return httpSendLarge(manager, std::move(request), std::move(verb), std::move(body), deadline, LargeHttpArrival());
}

QCoro::Task<LargeHttpReply> httpSendLarge(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, std::chrono::milliseconds deadline, LargeHttpArrival arrived)
{
    const qint64 limit = answerSizeLimit(request);
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute,
                         limit >= 0 ? std::min(limit, kMaxBuffer) : kMaxBuffer);
    LargeHttpReply result;
    const HttpBodyReader keepBuffer = [&result](QNetworkReply &reply, HttpReply &out) {
        const auto buffer = reply.attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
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
                const auto buffer =
                    watched->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
                const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
                if (status < 200 || status > 299 || !buffer || !length.isValid())
                    return;
                // Nothing is read from the reply, so all that arrived is still available.
                arrived(buffer, watched->bytesAvailable(), length.toLongLong());
            });
        };
    }
    // A large request's body is freed on a worker: the network layer holds it until its
    // reply is deleted (just after the exchange, on the loop), and giving tens of
    // megabytes of written memory back to the system would stall the loop there.
    const bool largeBody = body.size() > MediaCodec::kOffLoopThreshold;
    QByteArray sent = largeBody ? body : QByteArray();
    result.reply = co_await httpExchange(manager, std::move(request), std::move(verb), std::move(body), deadline,
                                         keepBuffer, watch);
    if (largeBody) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the reply's deferred deletion
        MediaCodec::releaseOffLoopIf(true, std::move(sent));
    }
    co_return result;
}
