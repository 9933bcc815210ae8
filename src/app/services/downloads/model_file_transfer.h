#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class Sha256Stream;

// One running download job of one model: pause and cancel set a flag and close the
// client of the transfer in flight.
struct DownloadJob
{
    bool paused = false;
    bool cancelled = false;
    QPointer<QNetworkAccessManager> client;

    // Closes the client in flight (its transfer fails at once) and forgets it.
    void abort();
};

// The transfer's limits and where it gets its HTTP clients from.
struct FileTransferSettings
{
    std::chrono::milliseconds headTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    // A fresh client per attempt.
    std::function<QNetworkAccessManager *()> clientFactory;
};

namespace ModelFileTransfer {

// Brings `target` + ".part" to exactly `size` bytes from `link`, resuming from the
// bytes already there with a range request. `onBytes` hears every change of the bytes
// counted for the file (negative when the partial file is thrown away). `hasher` follows
// the partial file's bytes as they are written (its length tells how far).
// Fails with ModelDownloadErrors::UrlExpired (fresh links needed), ModelDownloadService::
// Fatal (give up), or ModelDownloadErrors::Transient (retry; Restart when the partial file
// was thrown away). Texts never carry the link's query.
QCoro::Task<void> _fetchFile(qint64 size, std::shared_ptr<DownloadJob> job, std::function<void(qint64)> onBytes,
                             QString target, QString link, Sha256Stream *hasher, FileTransferSettings settings);

} // namespace ModelFileTransfer
