#include "services/downloads/model_file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include "services/net/link_redaction.h"
#include "services/common/media_codec.h"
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

// The partial file and the running checksum, fed on workers: one chain of writes and
// one chain of checksum updates, each in the order of the batches, side by side, while
// the loop goes on taking bytes from the answer. The batches live in a few buffers that
// are reused (fresh memory for every batch would cost the loop page faults); a buffer is
// handed out again only once both chains are done with it, and the loop touches neither
// the file nor the checksum until both chains have ended (settle()).
class OffLoopSink
{
public:
    // What the chains may lag behind the answer: once its last byte is in, the file is
    // done only when they have written and hashed what they still hold, so the lag is
    // the wait between the last byte and the downloaded record (64 MiB took up to 220 ms
    // on a busy machine; 16 MiB takes tens of milliseconds and keeps the transfer fed).
    static constexpr int kBuffers = 16;

    OffLoopSink(QFile *file, Sha256Stream *hasher, qint64 batchSize) : m_file(file), m_hasher(hasher)
    {
        for (int i = 0; i < kBuffers; ++i)
            m_free.append(i);
        m_buffers.resize(kBuffers);
        m_batchSize = batchSize;
    }

    bool full() const { return m_free.isEmpty(); }
    bool failed() const { return m_failed; }

    // A free buffer of the batch size (not full()).
    int takeBuffer()
    {
        const int index = m_free.takeLast();
        if (m_buffers[index].size() != m_batchSize)
            m_buffers[index] = QByteArray(m_batchSize, Qt::Uninitialized);
        return index;
    }
    char *data(int buffer) { return m_buffers[buffer].data(); }
    void giveBack(int buffer) { m_free.append(buffer); }

    // Hands the first `size` bytes of the buffer to both chains.
    void add(int buffer, qint64 size)
    {
        QFile *file = m_file;
        const char *bytes = m_buffers[buffer].constData();
        m_writes = m_writes.then(QtFuture::Launch::Async, [file, bytes, size](qint64 total) -> qint64 {
            if (total < 0)
                return total; // an earlier write failed: nothing more goes to the file
            return file->write(bytes, size) == size ? total + size : -1;
        });
        if (Sha256Stream *hasher = m_hasher)
            m_hashes = m_hashes.then(QtFuture::Launch::Async,
                                     [hasher, bytes, size] { hasher->update(QByteArrayView(bytes, size)); });
        m_pending.append({m_writes, m_hashes, size, buffer});
    }

    // Reports the batches done so far, in order; with `wait`, waits for the oldest first.
    QCoro::Task<void> report(const std::function<void(qint64)> &onBytes, bool wait)
    {
        while (!m_pending.isEmpty()) {
            Batch oldest = m_pending.first();
            if (!wait && !(oldest.written.isFinished() && oldest.hashed.isFinished()))
                break;
            const qint64 total = co_await oldest.written;
            co_await oldest.hashed;
            m_pending.removeFirst();
            m_free.append(oldest.buffer);
            wait = false;
            if (total < 0)
                m_failed = true;
            else
                onBytes(oldest.size);
        }
    }

    // Waits until both chains have ended and reports every batch written.
    QCoro::Task<void> settle(const std::function<void(qint64)> &onBytes)
    {
        while (!m_pending.isEmpty())
            co_await report(onBytes, true);
    }

private:
    struct Batch
    {
        QFuture<qint64> written;
        QFuture<void> hashed;
        qint64 size = 0;
        int buffer = 0;
    };

    QFile *m_file;
    Sha256Stream *m_hasher;
    qint64 m_batchSize = 0;
    QList<QByteArray> m_buffers;
    QList<int> m_free;
    QFuture<qint64> m_writes = QtFuture::makeReadyFuture<qint64>(0);
    QFuture<void> m_hashes = QtFuture::makeReadyFuture();
    QList<Batch> m_pending;
    bool m_failed = false;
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
    while (!error) {
        co_await sink.report(onBytes, sink.full());
        if (sink.failed()) {
            error = std::make_exception_ptr(
                Fatal(QStringLiteral("Could not write %1: %2").arg(name, file.errorString())));
            break;
        }
        if (sink.full())
            continue;
        if (!co_await bytesOrEnd(reply, settings.stallTimeout)) {
            error = std::make_exception_ptr(Transient(QStringLiteral("No data from the download server for %1 s.")
                                                          .arg(settings.stallTimeout.count() / 1000.0)));
            break;
        }
        if (!reply || reply->bytesAvailable() == 0)
            break; // the answer ended
        const int buffer = sink.takeBuffer();
        const qint64 got = reply->read(sink.data(buffer), kBatch);
        if (got <= 0) {
            sink.giveBack(buffer);
            break;
        }
        if (length + got > size) {
            // More than the file's listed size: stop at once rather than take it all.
            sink.giveBack(buffer);
            oversize = true;
            error = std::make_exception_ptr(Restart(QStringLiteral("File larger than expected; restarting it")));
            break;
        }
        sink.add(buffer, got);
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
