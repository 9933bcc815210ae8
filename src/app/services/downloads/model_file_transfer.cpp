#include "services/downloads/model_file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <exception>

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
constexpr qint64 kChunk = 1024 * 1024;
constexpr qint64 kReplyBuffer = 4 * 1024 * 1024; // what the client reads ahead of the file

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

// The body on its way into the partial file.
struct BodyCopy
{
    QFile file;
    QString name;
    qint64 size = 0;
    qint64 start = 0;        // bytes the file held before this answer
    qint64 written = 0;
    bool oversize = false;
    Sha256Stream *hasher = nullptr;
    std::function<void(qint64)> onBytes;
    std::exception_ptr error;

    qint64 length() const { return start + written; }
};

void drain(BodyCopy &copy, QNetworkReply *reply)
{
    while (!copy.error && reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kChunk);
        if (chunk.isEmpty())
            break;
        if (copy.length() + chunk.size() > copy.size) {
            // More than the file's listed size: stop at once rather than take it all.
            copy.oversize = true;
            copy.error = std::make_exception_ptr(Restart(QStringLiteral("File larger than expected; restarting it")));
            reply->abort();
            return;
        }
        if (copy.file.write(chunk) != chunk.size()) {
            copy.error = std::make_exception_ptr(Fatal(
                QStringLiteral("Could not write %1: %2").arg(copy.name, copy.file.errorString())));
            reply->abort();
            return;
        }
        copy.written += chunk.size();
        if (copy.hasher)
            copy.hasher->update(chunk);
        copy.onBytes(chunk.size());
    }
}

QString lastSegment(const QString &target)
{
    return QFileInfo(target).fileName();
}

void discard(const QString &part, qint64 counted, const std::function<void(qint64)> &onBytes,
             Sha256Stream *hasher)
{
    if (counted != 0)
        onBytes(-counted);
    QFile::remove(part);
    if (hasher)
        hasher->reset();
}
} // namespace

QCoro::Task<void> _fetchFile(qint64 size, std::shared_ptr<DownloadJob> job,
                             std::function<void(qint64)> onBytes, QString target, QString link,
                             Sha256Stream *hasher, FileTransferSettings settings)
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
    if (have == size)
        co_return; // complete in its partial file already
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
    auto copy = std::make_shared<BodyCopy>();
    copy->name = name;
    copy->size = size;
    copy->hasher = hasher;
    copy->onBytes = onBytes;
    copy->file.setFileName(part);

    if (status == 200) {
        if (have > 0)
            onBytes(-have);
        if (hasher)
            hasher->reset();
        have = 0;
        if (!copy->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw Fatal(QStringLiteral("Could not write %1: %2").arg(name, copy->file.errorString()));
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
        if (!copy->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw Fatal(QStringLiteral("Could not write %1: %2").arg(name, copy->file.errorString()));
    } else if (status == 400) {
        if (!reply->isFinished())
            co_await qCoro(reply.data()).waitForFinished(settings.stallTimeout);
        const QString body = reply ? QString::fromUtf8(reply->readAll()) : QString();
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

    copy->start = have;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(settings.stallTimeout);
    QObject::connect(&stall, &QTimer::timeout, reply, [copy, reply, &settings] {
        if (!copy->error)
            copy->error = std::make_exception_ptr(Transient(
                QStringLiteral("No data from the download server for %1 s.").arg(settings.stallTimeout.count() / 1000.0)));
        if (reply)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [copy, reply, &stall] {
        stall.start();
        if (reply)
            drain(*copy, reply);
    });
    stall.start();
    drain(*copy, reply);
    if (reply && !reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    stall.stop();
    if (reply) {
        QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
        drain(*copy, reply);
    }
    copy->file.close();
    if (!copy->error && copy->file.error() != QFileDevice::NoError)
        copy->error = std::make_exception_ptr(
            Fatal(QStringLiteral("Could not write %1: %2").arg(name, copy->file.errorString())));

    if (copy->oversize)
        discard(part, copy->length(), onBytes, hasher);
    if (copy->error)
        std::rethrow_exception(copy->error);
    if (!reply || reply->error() == QNetworkReply::OperationCanceledError)
        throw Transient(QStringLiteral("The download was interrupted."));
    const qint64 length = QFileInfo(part).size();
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
