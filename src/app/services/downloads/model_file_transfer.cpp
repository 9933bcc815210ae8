#include "services/downloads/model_file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QElapsedTimer>

#include <array>
#include <atomic>
#include <exception>
#include <optional>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include "services/net/link_redaction.h"
#include "services/common/media_codec.h"
#include "services/common/worker_run.h"
#include "services/downloads/model_download_errors.h"
#include "services/downloads/model_download_service.h"
#include "services/downloads/sha256_stream.h"

using ModelDownloadErrors::Restart;
using ModelDownloadErrors::Transient;
using ModelDownloadErrors::UrlExpired;
using Fatal = ModelDownloadService::Fatal;

void DownloadJob::abort()
{
    if (client) {
        for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
            reply->abort();
    }
    client = nullptr;
}

namespace ModelFileTransfer {

namespace {
constexpr qint64 kBatch = 1024 * 1024;           // taken from the answer at a time, at most
constexpr qint64 kReplyBuffer = 8 * 1024 * 1024; // what the client reads ahead of the file
constexpr qint64 kRefusalBodyBytes = 64 * 1024;  // read of a refusal's body, at most
// The longest the body's reader keeps the loop before it lets other work have a turn.
constexpr std::chrono::milliseconds kTurnBudget{2};

// Settles once the answer's head (or the end of the exchange) has arrived.
class HeadWatch : public QObject
{
    Q_OBJECT
public:
    explicit HeadWatch(QNetworkReply *reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &HeadWatch::settled);
        connect(reply, &QNetworkReply::finished, this, &HeadWatch::settled);
    }

signals:
    void settled();
};

// Wakes the body's reader when bytes or the end of the answer arrive.
class BodyWatch : public QObject
{
    Q_OBJECT
public:
    explicit BodyWatch(QNetworkReply *reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &BodyWatch::woke);
        connect(reply, &QNetworkReply::finished, this, &BodyWatch::woke);
    }

signals:
    void woke();
};

// Closes the attempt's client whichever way the attempt ends.
struct ClientGuard
{
    QPointer<QNetworkAccessManager> client;
    std::shared_ptr<DownloadJob> job;
    ~ClientGuard()
    {
        if (client) {
            for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
                reply->abort();
            client->deleteLater();
        }
        if (job && job->client == client)
            job->client = nullptr;
    }
};

// Waits until the answer has bytes to read or has ended; false when it stays silent
// for `silence`.
QCoro::Task<bool> bytesOrEnd(QPointer<QNetworkReply> reply, std::chrono::milliseconds silence)
{
    while (reply && !reply->isFinished() && reply->bytesAvailable() == 0) {
        BodyWatch watch(reply);
        const auto woke = co_await qCoro(&watch, &BodyWatch::woke, silence);
        if (!woke)
            co_return false;
    }
    co_return true;
}

// The partial file and the running checksum, fed by two workers of their own for the
// whole body: one writes the batches to the file and one hashes them, each in the order of
// the batches, side by side, while the loop goes on taking bytes from the answer. The
// batches live in a ring of buffers that are reused (fresh memory for every batch would
// cost the loop page faults); a buffer is handed out again only once both workers are done
// with it, and the loop touches neither the file nor the checksum until both have ended
// (settle()). The loop and the workers share no lock: a batch is handed on through a
// semaphore, which its releaser never waits on, and what is done is read from two counters.
// (A worker pool's lock, taken for every batch, held the loop up for as long as the system
// kept a worker holding it off a busy processor: up to 18 ms.)
class OffLoopSink
{
public:
    // What the workers may lag behind the answer: once its last byte is in, the file is
    // done only when they have written and hashed what they still hold, so the lag is
    // the wait between the last byte and the downloaded record (64 MiB took up to 220 ms
    // on a busy machine; 16 MiB takes tens of milliseconds and keeps the transfer fed).
    static constexpr int kBuffers = 16;

    OffLoopSink(QFile *file, Sha256Stream *hasher, qint64 batchSize) : m_shared(std::make_shared<Shared>())
    {
        // The two workers hold their threads for the whole body: threads of their own, so
        // that a download never takes the application's shared threads from short work.
        m_pool.setMaxThreadCount(2);
        for (QByteArray &buffer : m_shared->buffers)
            buffer = QByteArray(batchSize, Qt::Uninitialized);
        const std::shared_ptr<Shared> shared = m_shared;
        auto write = [shared, file] {
            drain(*shared, shared->writing, [&shared = *shared, file](const char *bytes, qint64 size) {
                if (!shared.writeFailed.load(std::memory_order_relaxed) && file->write(bytes, size) != size)
                    shared.writeFailed.store(true, std::memory_order_relaxed);
            });
        };
        m_writer.emplace(WorkerRun::run(&m_pool, std::move(write)));
        if (hasher) {
            m_shared->hashed = true;
            auto hash = [shared, hasher] {
                drain(*shared, shared->hashing,
                      [hasher](const char *bytes, qint64 size) { hasher->update(QByteArrayView(bytes, size)); });
            };
            m_hasher.emplace(WorkerRun::run(&m_pool, std::move(hash)));
        }
    }

    // A sink that was not settled (its transfer went away midway) waits for its workers,
    // which use the file and the checksum, before they go.
    ~OffLoopSink()
    {
        if (!m_settled) {
            end();
            m_shared->exited.acquire(m_shared->hashed ? 2 : 1);
        }
    }

    OffLoopSink(const OffLoopSink &) = delete;
    OffLoopSink &operator=(const OffLoopSink &) = delete;

    bool full() const { return m_added - m_reported >= kBuffers; }
    bool failed() const { return m_shared->writeFailed.load(std::memory_order_relaxed); }

    // The buffer of the next batch (not full()).
    char *next() { return m_shared->buffers[slot(m_added)].data(); }

    // Hands the next buffer's first `size` bytes to both workers.
    void add(qint64 size)
    {
        m_shared->sizes[slot(m_added)] = size;
        ++m_added;
        m_shared->writing.handed.release();
        if (m_shared->hashed)
            m_shared->hashing.handed.release();
    }

    // Reports the batches that both workers are done with, in order.
    void report(const std::function<void(qint64)> &onBytes)
    {
        qint64 done = m_shared->writing.done.load(std::memory_order_acquire);
        if (m_shared->hashed)
            done = std::min(done, m_shared->hashing.done.load(std::memory_order_acquire));
        while (m_reported < done)
            onBytes(m_shared->sizes[slot(m_reported++)]);
    }

    // Waits, without holding the loop, until a buffer is free.
    QCoro::Task<void> room(const std::function<void(qint64)> &onBytes)
    {
        report(onBytes);
        while (full()) {
            co_await QCoro::sleepFor(kRoomPoll);
            report(onBytes);
        }
    }

    // Tells the workers that no more batches come, waits until both have ended and reports
    // every batch written.
    QCoro::Task<void> settle(const std::function<void(qint64)> &onBytes)
    {
        end();
        co_await std::move(*m_writer);
        if (m_hasher)
            co_await std::move(*m_hasher);
        m_settled = true;
        report(onBytes);
    }

private:
    static constexpr std::chrono::milliseconds kRoomPoll{1};

    // One worker's share: the batches handed to it so far, and how many it is done with.
    struct Lane
    {
        QSemaphore handed;
        std::atomic<qint64> done{0};
    };
    struct Shared
    {
        std::array<QByteArray, kBuffers> buffers;
        std::array<qint64, kBuffers> sizes{};
        Lane writing;
        Lane hashing;
        bool hashed = false;
        std::atomic<qint64> batches{-1}; // how many in all, once the body has ended
        std::atomic<bool> writeFailed{false};
        QSemaphore exited;
    };

    static int slot(qint64 batch) { return int(batch % kBuffers); }

    // A worker's loop: each batch in turn as it is handed on, until the last one.
    static void drain(Shared &shared, Lane &lane, const std::function<void(const char *, qint64)> &use)
    {
        for (qint64 batch = 0;; ++batch) {
            lane.handed.acquire();
            // The end is handed on after every batch, once their number is known.
            if (batch == shared.batches.load(std::memory_order_acquire))
                break;
            use(shared.buffers[slot(batch)].constData(), shared.sizes[slot(batch)]);
            lane.done.store(batch + 1, std::memory_order_release);
        }
        shared.exited.release();
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_shared->batches.store(m_added, std::memory_order_release);
        m_shared->writing.handed.release();
        if (m_shared->hashed)
            m_shared->hashing.handed.release();
    }

    QThreadPool m_pool; // last to go: its threads are joined once the workers have ended
    std::shared_ptr<Shared> m_shared;
    std::optional<QCoro::Task<void>> m_writer;
    std::optional<QCoro::Task<void>> m_hasher;
    qint64 m_added = 0;
    qint64 m_reported = 0;
    bool m_ended = false;
    bool m_settled = false;
};

QString lastSegment(const QString &target)
{
    return QFileInfo(target).fileName();
}

void discard(const QString &part, qint64 counted, const std::function<void(qint64)> &onBytes, Sha256Stream *hasher)
{
    if (counted != 0)
        onBytes(-counted);
    QFile::remove(part);
    if (hasher)
        hasher->reset();
}
} // namespace

QCoro::Task<void> _fetchFile(qint64 size, std::shared_ptr<DownloadJob> job, std::function<void(qint64)> onBytes,
                             QString target, QString link, Sha256Stream *hasher, FileTransferSettings settings)
{
    const QString name = lastSegment(target);
    const QString part = target + QStringLiteral(".part");
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw Fatal(QStringLiteral("Could not create the folder for %1.").arg(name));
    qint64 have = QFileInfo(part).isFile() ? QFileInfo(part).size() : 0;
    if (have > size) {
        discard(part, have, onBytes, hasher);
        have = 0;
    }
    if (have == size) {
        // Complete in its partial file already; an empty file gets its (empty) partial
        // file here, ready to be verified and renamed like any other.
        if (size == 0 && !QFileInfo(part).isFile()) {
            QFile empty(part);
            if (!empty.open(QIODevice::WriteOnly))
                throw Fatal(QStringLiteral("Could not write %1: %2").arg(name, empty.errorString()));
            if (hasher)
                hasher->reset();
        }
        co_return;
    }
    if (have == 0 && hasher)
        hasher->reset();

    ClientGuard guard{settings.clientFactory(), job};
    job->client = guard.client;
    QNetworkRequest request{QUrl(link)};
    // No transparent decompression: byte offsets must be those of the file itself.
    request.setRawHeader("Accept-Encoding", "identity");
    if (have > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + "-");
    QPointer<QNetworkReply> reply = guard.client->get(request);
    reply->setReadBufferSize(kReplyBuffer);

    if (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        HeadWatch watch(reply);
        co_await qCoro(&watch, &HeadWatch::settled, settings.headTimeout);
    }
    if (!reply)
        throw Transient(QStringLiteral("The download was interrupted."));
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        if (!reply->isFinished()) {
            reply->abort();
            throw Transient(QStringLiteral("No answer from the download server within %1 s.")
                                .arg(settings.headTimeout.count() / 1000.0));
        }
        throw Transient(LinkRedaction::redactLinks(reply->errorString()));
    }

    const int status = statusValue.toInt();
    QFile file(part);

    if (status == 200) {
        if (have > 0)
            onBytes(-have);
        if (hasher)
            hasher->reset();
        have = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw Fatal(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
    } else if (status == 206) {
        static const QRegularExpression range(QStringLiteral("bytes (\\d+)-"));
        const auto match = range.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
        if (!match.hasMatch() || match.captured(1).toLongLong() != have) {
            reply->abort();
            discard(part, have, onBytes, hasher);
            throw Restart(QStringLiteral("Unexpected Content-Range; restarting the file"));
        }
        if (hasher && hasher->length() != have) {
            // The prefix of a file resumed from an earlier run is hashed once, on a worker.
            std::function<std::optional<Sha256Stream>()> prefix = [part, have] {
                return Sha256Stream::ofFile(part, have);
            };
            auto hashed = co_await MediaCodec::runOffLoopIf(true, std::move(prefix));
            if (hashed)
                *hasher = std::move(*hashed);
            else
                hasher->reset(); // verification will read the whole file instead
            if (!reply)
                throw Transient(QStringLiteral("The download was interrupted."));
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw Fatal(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
    } else if (status == 400) {
        // Only the start of the refusal is read: enough for its reason, whatever its length.
        while (reply && !reply->isFinished() && reply->bytesAvailable() < kRefusalBodyBytes) {
            BodyWatch more(reply);
            if (!co_await qCoro(&more, &BodyWatch::woke, settings.stallTimeout))
                break;
        }
        const QString body = reply ? QString::fromUtf8(reply->read(kRefusalBodyBytes)) : QString();
        if (reply)
            reply->abort();
        static const QRegularExpression refused(QStringLiteral("expired|AccessDenied|SignatureDoesNotMatch"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (refused.match(body).hasMatch())
            throw UrlExpired();
        throw Fatal(QStringLiteral("HTTP 400 while downloading %1").arg(name));
    } else if (status == 401 || status == 403 || status == 410) {
        reply->abort();
        throw UrlExpired();
    } else if (status == 416) {
        reply->abort();
        if (QFileInfo(part).isFile() && QFileInfo(part).size() == size)
            co_return;
        discard(part, have, onBytes, hasher);
        throw Restart(QStringLiteral("Range not satisfiable; restarting the file"));
    } else {
        reply->abort();
        if (status >= 500)
            throw Transient(QStringLiteral("Server error %1").arg(status));
        throw Fatal(QStringLiteral("HTTP %1 while downloading %2").arg(status).arg(name));
    }

    // The body, batch by batch: the loop only takes the bytes from the answer; writing
    // them and hashing them happen on workers while the next bytes arrive.
    qint64 length = have; // bytes in the partial file once every batch is written
    std::exception_ptr error;
    bool oversize = false;
    OffLoopSink sink(&file, hasher, kBatch);
    QElapsedTimer turn; // since the loop last had a turn for anything else
    turn.start();
    while (!error) {
        if (sink.full()) {
            co_await sink.room(onBytes);
            turn.restart();
        } else {
            sink.report(onBytes);
        }
        if (sink.failed())
            break; // said below, once the workers have ended
        if (turn.elapsed() >= kTurnBudget.count()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            turn.restart();
        }
        const bool waits = reply && !reply->isFinished() && reply->bytesAvailable() == 0;
        if (!co_await bytesOrEnd(reply, settings.stallTimeout)) {
            error = std::make_exception_ptr(Transient(QStringLiteral("No data from the download server for %1 s.")
                                                          .arg(settings.stallTimeout.count() / 1000.0)));
            break;
        }
        if (waits)
            turn.restart();
        if (!reply || reply->bytesAvailable() == 0)
            break; // the answer ended
        const qint64 got = reply->read(sink.next(), kBatch);
        if (got <= 0)
            break;
        if (length + got > size) {
            // More than the file's listed size: stop at once rather than take it all.
            oversize = true;
            error = std::make_exception_ptr(Restart(QStringLiteral("File larger than expected; restarting it")));
            break;
        }
        sink.add(got);
        length += got;
    }
    if (reply && !reply->isFinished())
        reply->abort();
    co_await sink.settle(onBytes);
    if (!error && sink.failed())
        error = std::make_exception_ptr(Fatal(QStringLiteral("Could not write %1: %2").arg(name, file.errorString())));
    file.close();
    if (!error && file.error() != QFileDevice::NoError)
        error = std::make_exception_ptr(Fatal(QStringLiteral("Could not write %1: %2").arg(name, file.errorString())));

    if (oversize)
        discard(part, length, onBytes, hasher);
    if (error)
        std::rethrow_exception(error);
    if (!reply || reply->error() == QNetworkReply::OperationCanceledError)
        throw Transient(QStringLiteral("The download was interrupted."));
    length = QFileInfo(part).size();
    if (length < size)
        throw Transient(QStringLiteral("Connection ended early (%1 of %2 bytes)").arg(length).arg(size));
    if (reply->error() != QNetworkReply::NoError)
        throw Transient(LinkRedaction::redactLinks(reply->errorString()));
    if (length > size) {
        discard(part, length, onBytes, hasher);
        throw Restart(QStringLiteral("File larger than expected; restarting it"));
    }
}

} // namespace ModelFileTransfer

#include "model_file_transfer.moc"
