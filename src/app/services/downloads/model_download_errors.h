#pragma once

#include <QString>

#include <stdexcept>

// Thrown to the caller of ModelDownloadService::downloadModel when the models volume
// lacks the room for the bytes still to transfer (plus a reserve).
class InsufficientDiskSpaceException : public std::runtime_error
{
public:
    InsufficientDiskSpaceException(qint64 availableBytes, qint64 requiredBytes);

    qint64 availableBytes() const { return m_availableBytes; }
    qint64 requiredBytes() const { return m_requiredBytes; }
    // "Insufficient disk space: 12.3 GB available, but 24.0 GB required."
    QString message() const { return m_message; }

private:
    qint64 m_availableBytes;
    qint64 m_requiredBytes;
    QString m_message;
};

namespace ModelDownloadErrors {

// A file link was refused or has expired: fresh links are needed.
class UrlExpired : public std::runtime_error
{
public:
    UrlExpired() : std::runtime_error("The download link was refused or has expired.") {}
};

// A transfer attempt failed for a reason that may pass (network, server); the job
// retries it after a pause.
class Transient : public std::runtime_error
{
public:
    explicit Transient(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A transient failure that threw the partial file away, so the next attempt starts the
// file from its first byte. Counted apart: a server that always does this would
// otherwise keep the job busy for ever.
class Restart : public Transient
{
public:
    using Transient::Transient;
};

// The file list of a model could not be had. what() names the exchange for the log
// (status and the start of the answer); message() is the sentence for the user: the
// service's own "message", or a plain sentence, never the raw answer.
class LinksUnavailable : public std::runtime_error
{
public:
    LinksUnavailable(const QString &detail, QString message)
        : std::runtime_error(detail.toStdString()), m_message(std::move(message))
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The job was paused (cancelled false) or cancelled.
struct Interrupted
{
    bool cancelled = false;
};

} // namespace ModelDownloadErrors
