#include "services/net/large_http_call.h"

#include <QNetworkReply>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <QCoro/QCoroTimer>

#include "services/common/media_codec.h"
#include "services/common/worker_run.h"
#include "services/net/http_exchange.h"

namespace {
// A lying Content-Length must not make Qt reserve gigabytes.
constexpr qint64 kMaxBuffer = qint64(1) << 30;
// Answers up to this size are copied into reply.body.
constexpr qint64 kCopyLimit = 1024 * 1024;
// The most of an answer without a download buffer that one turn of the loop takes.
constexpr qint64 kPieceLimit = 1024 * 1024;

// An answer that does not land in Qt's download buffer (its length is not announced: a
// proxy's chunked answer, or one that ends when the connection closes), taken from the
// reply piece by piece as it arrives, so that no turn of the loop copies the whole of it.
struct ArrivedPieces
{
    std::vector<QByteArray> pieces;
    qint64 size = 0;

    void take(QNetworkReply &reply)
    {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return;
        QByteArray piece = reply.read(available);
        size += piece.size();
        pieces.push_back(std::move(piece));
    }
};

// The pieces joined into one buffer like Qt's download buffer, on one worker, which also
// lets go of each piece once it is copied.
QCoro::Task<LargeHttpReply> joined(std::vector<QByteArray> pieces, qint64 size)
{
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    auto join = [pieces = std::move(pieces), size]() mutable {
        LargeHttpReply result;
        result.buffer = QSharedPointer<char>(new char[size_t(size)], [](char *data) { delete[] data; });
        result.bufferSize = size;
        qint64 to = 0;
        for (QByteArray &piece : pieces) {
            std::memcpy(result.buffer.data() + to, piece.constData(), size_t(piece.size()));
            to += piece.size();
            piece = QByteArray();
        }
        return result;
    };
    co_return co_await WorkerRun::run(std::move(join));
}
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
    // Nothing is decoded on the way: an answer compressed for transfer has no known length
    // (so no download buffer), and Qt would inflate it on the loop as it is read.
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "identity");
    LargeHttpReply result;
    const auto pieces = std::make_shared<ArrivedPieces>();
    const HttpBodyReader keepBuffer = [&result, pieces](QNetworkReply &reply, HttpReply &out) {
        const auto buffer = reply.attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
        const qint64 size = reply.bytesAvailable();
        if (buffer && size > kCopyLimit) {
            result.buffer = buffer;
            result.bufferSize = size;
        } else if (buffer || pieces->pieces.empty()) {
            out.body = reply.readAll();
        } else {
            pieces->take(reply);
        }
    };
    // Told on the loop of each piece of the answer that reached the reply.
    const HttpReplyWatch watch = [arrived = std::move(arrived), pieces](QNetworkReply &reply) {
        QNetworkReply *const watched = &reply;
        return QObject::connect(watched, &QNetworkReply::readyRead, watched, [watched, arrived, pieces] {
            const auto buffer =
                watched->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
            if (!buffer) {
                // Qt's network thread hands on at most this much ahead of what was taken,
                // so a turn takes one piece, not all that queued up while the loop was busy.
                if (watched->readBufferSize() == 0)
                    watched->setReadBufferSize(kPieceLimit);
                pieces->take(*watched);
                return;
            }
            const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
            if (!arrived || status < 200 || status > 299 || !length.isValid())
                return;
            // Nothing is read from the reply, so all that arrived is still available.
            arrived(buffer, watched->bytesAvailable(), length.toLongLong());
        });
    };
    // A large request's body is freed on a worker: the network layer holds it until its
    // reply is deleted (just after the exchange, on the loop), and giving tens of
    // megabytes of written memory back to the system would stall the loop there.
    const bool largeBody = body.size() > MediaCodec::kOffLoopThreshold;
    QByteArray sent = largeBody ? body : QByteArray();
    result.reply = co_await httpExchange(manager, std::move(request), std::move(verb), std::move(body), deadline,
                                         keepBuffer, watch);
    if (!pieces->pieces.empty()) {
        std::vector<QByteArray> taken = std::exchange(pieces->pieces, {});
        const qint64 size = std::exchange(pieces->size, 0);
        if (result.reply.timedOut || result.reply.tooLarge || !result.reply.answered()) {
            // A cut-off answer: what arrived of it goes, on a worker when it is large.
            MediaCodec::releaseOffLoopIf(size > kCopyLimit, std::move(taken));
        } else if (size > kCopyLimit) {
            HttpReply head = std::move(result.reply);
            result = co_await joined(std::move(taken), size);
            result.reply = std::move(head);
        } else {
            for (const QByteArray &piece : taken)
                result.reply.body.append(piece);
        }
    }
    if (largeBody) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the reply's deferred deletion
        MediaCodec::releaseOffLoopIf(true, std::move(sent));
    }
    co_return result;
}
