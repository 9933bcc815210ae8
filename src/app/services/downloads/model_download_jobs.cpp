// The download jobs: one per model, file by file with resume, checksums, link refresh and
// back-off, paused, resumed and cancelled on request.
#include "services/downloads/model_download_service.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>

#include <exception>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include "services/common/diagnostics.h"
#include "services/common/media_codec.h"
#include "services/downloads/model_download_errors.h"
#include "services/downloads/sha256_stream.h"

using namespace ModelDownloadErrors;
using Fatal = ModelDownloadService::Fatal;

namespace {
constexpr char modelDownloadJobsTag[] = "ModelDownloadService";

QString waitingText(std::chrono::milliseconds delay)
{
    // Whole seconds are cut, not rounded: 1500 ms shows as 1 s, and anything shorter than a second
    // would show as 0 s.
    if (delay < std::chrono::seconds(1))
        return QStringLiteral("Waiting for network\u2026 retrying in a moment");
    return QStringLiteral("Waiting for network\u2026 retrying in %1 s")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
}

// Rethrows the stored error only to reach its text; the pointer keeps it, so the caller can still
// pass it on.
QString textOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

// The state of one run. It lives in runJob's coroutine frame and goes by reference to downloadFile
// and emitJob, which is sound because runJob awaits each file before it goes on.
struct ModelDownloadService::JobRun
{
    QString id;
    std::shared_ptr<DownloadJob> job;
    QString folder;
    QList<QVariantMap> files;
    // From a file's listed name to its local path, filled before the first transfer.
    QHash<QString, QString> targets;
    // Bytes on disk over all files, partial ones included; it goes down again when a partial file
    // is thrown away.
    qint64 done = 0;
    qint64 total = 0;
    // Not valid until the first record is sent, so that one is never held back.
    QElapsedTimer sinceEmit;
};

void ModelDownloadService::emitJob(JobRun &run, ModelDownloadStatus status, std::optional<QString> file, bool force,
                                   std::optional<QString> message)
{
    // Only downloading records are thinned; every other status passes and restarts the window.
    if (!force && status == ModelDownloadStatus::downloading && run.sinceEmit.isValid()
        && run.sinceEmit.elapsed() < m_options.progressInterval.count())
        return;
    run.sinceEmit.start();
    _emitProgress(ModelDownloadProgress{run.id, status, run.done, run.total,
                                        ModelDownloadProgress::fractionOf(run.done, run.total), std::move(file),
                                        std::move(message)});
}

// Registers a job, awaits its run and unregisters it whatever the outcome. A second call for the
// same model returns at once, without waiting for the job already there.
QCoro::Task<void> ModelDownloadService::downloadModel(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    if (m_jobs.contains(id))
        co_return;
    QPointer<ModelDownloadService> self(this);
    auto job = std::make_shared<DownloadJob>();
    auto ended = std::make_shared<QPromise<void>>();
    // A started promise keeps its future unfinished, so whoever awaits the entry in m_jobEnds
    // waits until finish() below.
    ended->start();
    m_jobs.insert(id, job);
    m_jobEnds.insert(id, ended->future());

    std::exception_ptr failure;
    try {
        co_await runJob(id, job);
    } catch (...) {
        // Kept for later, because the job must be unregistered before the caller hears of the
        // failure.
        failure = std::current_exception();
    }
    // The last record is out; the job leaves before any listener hears it.
    job->abort();
    if (self) {
        m_jobs.remove(id);
        m_jobEnds.remove(id);
    }
    // Comes after the removal, so a waiter resumed by it finds the job gone. It stands outside the
    // check of `self` so that waiters are released even when the service no longer exists.
    ended->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ModelDownloadService::runJob(QString id, std::shared_ptr<DownloadJob> job)
{
    // The service may be destroyed while this coroutine is suspended, so `self` is tested after
    // each await before a member is touched.
    QPointer<ModelDownloadService> self(this);
    JobRun run;
    run.id = id;
    run.job = job;
    emitJob(run, ModelDownloadStatus::checking, std::nullopt, true);

    std::exception_ptr error;
    std::optional<Interrupted> interrupted;
    try {
        const QVariantMap data = co_await fetchDownloadUrls(id);
        if (!self)
            co_return;
        for (const QVariant &entry : data.value(QStringLiteral("files")).toList())
            run.files.append(entry.toMap());
        const QVariant totalBytes = data.value(QStringLiteral("totalBytes"));
        // The service's own total wins; without one the listed sizes are added up. A missing size
        // adds 0 here and is refused further down.
        if (totalBytes.isValid() && !totalBytes.isNull()) {
            run.total = totalBytes.toLongLong();
        } else {
            for (const QVariantMap &entry : std::as_const(run.files))
                run.total += entry.value(QStringLiteral("size")).toLongLong();
        }
        if (run.files.isEmpty())
            throw Fatal(QStringLiteral("No files available for model %1.").arg(id));

        const auto folder = modelFolder(id);
        if (!folder)
            throw Fatal(QStringLiteral("Refusing to use \"%1\" as a model folder.").arg(id));
        run.folder = *folder;
        if (!QDir().mkpath(run.folder))
            throw Fatal(QStringLiteral("Could not create the model folder of %1.").arg(id));
        for (const QVariantMap &entry : std::as_const(run.files)) {
            const QString name = entry.value(QStringLiteral("filename")).toString();
            run.targets.insert(name, safeTarget(run.folder, name));
        }

        // Counts what is already there. With a finished file of 100 bytes and 50 bytes of a second
        // file of 200, done becomes 150 and remaining 150.
        qint64 remaining = 0;
        for (const QVariantMap &entry : std::as_const(run.files)) {
            const QString name = entry.value(QStringLiteral("filename")).toString();
            if (!entry.contains(QStringLiteral("size")) || entry.value(QStringLiteral("size")).isNull())
                throw Fatal(QStringLiteral("%1 has no size in the file list.").arg(name));
            const qint64 size = entry.value(QStringLiteral("size")).toLongLong();
            const QFileInfo target(run.targets.value(name));
            // A file under its final name counts as complete when its size matches; downloadFile
            // makes the same test and skips it.
            if (target.isFile() && target.size() == size) {
                run.done += size;
                continue;
            }
            const QFileInfo partial(run.targets.value(name) + QStringLiteral(".part"));
            // Capped at the listed size so that remaining cannot go down: a partial file of 120
            // bytes for a listed 100 counts as 100.
            const qint64 onDisk = partial.isFile() ? std::min(partial.size(), size) : 0;
            run.done += onDisk;
            remaining += size - onDisk;
        }

        const std::optional<qint64> free = co_await getAvailableDiskSpace();
        if (!self)
            co_return;
        // When the free space is unknown the check is skipped and the download goes ahead.
        if (free && *free < remaining + diskReserve)
            throw InsufficientDiskSpaceException(*free, remaining);

        // From here until the end the model is no longer complete on disk.
        QFile::remove(QDir(run.folder).filePath(completionStamp));
        // The mark is set before the first transfer and cleared only after the stamp is written,
        // so a run that pauses, fails or dies in between leaves it standing.
        co_await _setPending(id, true);
        if (!self)
            co_return;
        emitJob(run, ModelDownloadStatus::downloading, std::nullopt, true);

        for (const QVariantMap &entry : std::as_const(run.files)) {
            co_await downloadFile(run, entry);
            if (!self)
                co_return;
        }

        _setupEngineSymlinks(id, run.folder);
        // The stamp comes after every file has its final name, so a run that stops earlier never
        // leaves one behind.
        const QString stampPath = QDir(run.folder).filePath(completionStamp);
        const QByteArray stampText = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        const QString stamped = co_await replaceFile(stampPath, stampText);
        if (!self)
            co_return;
        // replaceFile answers with an empty text on success, otherwise with the reason.
        if (!stamped.isEmpty())
            throw Fatal(QStringLiteral("Could not mark %1 as complete: %2").arg(id, stamped));
        co_await _setPending(id, false);
        if (!self)
            co_return;
        // Reports the total on both sides instead of run.done, so the last record is exactly full.
        _emitProgress(ModelDownloadProgress{id, ModelDownloadStatus::downloaded, run.total, run.total, 1.0,
                                            std::nullopt, std::nullopt});
        co_return;
    } catch (const Interrupted &request) {
        // C++ allows no co_await inside a catch handler, so the handlers only note the outcome and
        // the code below acts on it.
        interrupted = request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    // Only partial files go; files that already have their final name stay. Neither a cancel nor a
    // pause is an error, so downloadModel ends normally for both.
    if (interrupted && interrupted->cancelled) {
        co_await _discardPartial(id);
        if (self)
            _emitProgress(ModelDownloadProgress{id, ModelDownloadStatus::notDownloaded, 0, 0, 0, {}, {}});
        co_return;
    }
    // Partial files stay on disk, and the next downloadModel call counts them in and continues
    // from them.
    if (interrupted) {
        emitJob(run, ModelDownloadStatus::paused, std::nullopt, true);
        co_return;
    }
    const QString text = textOf(error);
    Diagnostics::log(modelDownloadJobsTag, QStringLiteral("Download error: ") + text);
    emitJob(run, ModelDownloadStatus::failed, std::nullopt, true, text);
    // A failure is told twice: as a record to the listeners and as an exception to the caller of
    // downloadModel.
    std::rethrow_exception(error);
}

// Each pass of the loop makes one attempt. It ends with the file renamed into place, an exception
// that ends the job's run, or another pass after a mismatch, a refused link or a passing failure.
QCoro::Task<void> ModelDownloadService::downloadFile(JobRun &run, QVariantMap entry)
{
    QPointer<ModelDownloadService> self(this);
    const QString name = entry.value(QStringLiteral("filename")).toString();
    const qint64 size = entry.value(QStringLiteral("size")).toLongLong();
    const QString target = run.targets.value(name);
    const QString part = target + QStringLiteral(".part");
    if (QFileInfo(target).isFile() && QFileInfo(target).size() == size)
        co_return;

    QString link = entry.value(QStringLiteral("downloadUrl")).toString();
    const QString expected = entry.value(QStringLiteral("sha256")).toString().toLower();
    // Failures and refreshes count attempts in a row and are cleared when bytes arrive; mismatches
    // and restarts count for the whole file.
    int failures = 0;
    int refreshes = 0;
    int mismatches = 0;
    // Never cleared by progress: a file that keeps starting over does deliver bytes, which would
    // reset the count each time.
    int restarts = 0;
    // Declared outside the loop so that its state carries over from one attempt to the next.
    Sha256Stream hasher;
    const FileTransferSettings settings{m_options.headTimeout, m_options._stallTimeout,
                                        m_options._clientFactory ? m_options._clientFactory
                                                                 : [] { return new QNetworkAccessManager; }};

    while (true) {
        // Tested at the top of every pass, where an attempt broken off by pause() or cancel()
        // comes back to. Cancelling is tested first, so it wins when both were asked for.
        if (run.job->cancelled)
            throw Interrupted{true};
        if (run.job->paused)
            throw Interrupted{false};

        enum class Outcome { transferred, refused, transient } outcome = Outcome::transferred;
        bool restarted = false;
        QString message;
        try {
            std::function<void(qint64)> onBytes = [this, &run, &failures, &refreshes, name](qint64 delta) {
                run.done += delta;
                // Any change in the byte count is taken as progress, so the limits below apply
                // only to attempts that move nothing.
                if (delta != 0) {
                    failures = 0;
                    refreshes = 0;
                }
                emitJob(run, ModelDownloadStatus::downloading, name);
            };
            // Without a listed checksum there is nothing to hash.
            Sha256Stream *const checksum = expected.isEmpty() ? nullptr : &hasher;
            co_await ModelFileTransfer::_fetchFile(size, run.job, std::move(onBytes), target, link, checksum, settings);
        } catch (const UrlExpired &) {
            outcome = Outcome::refused;
        } catch (const Fatal &) {
            // Passed on ahead of the general handler below, so it ends the file instead of being
            // retried.
            throw;
        } catch (const Restart &restart) {
            outcome = Outcome::transient;
            // Restart is a std::exception too, so its handler must stand before the general one or
            // this flag would never be set.
            restarted = true;
            message = QString::fromUtf8(restart.what());
        } catch (const std::exception &failure) {
            outcome = Outcome::transient;
            message = QString::fromUtf8(failure.what());
        }
        if (!self)
            co_return;

        if (outcome == Outcome::transferred) {
            if (!expected.isEmpty()) {
                emitJob(run, ModelDownloadStatus::verifying, name);
                QString digest;
                // The running hash serves only when it covered the whole file. If it saw 60 of 100
                // bytes, the partial file is read again from its start, away from the event loop.
                if (hasher.length() == size) {
                    digest = hasher.hexDigest(); // hashed while it was written
                } else {
                    std::function<std::optional<Sha256Stream>()> whole = [part] { return Sha256Stream::ofFile(part); };
                    const auto hashed = co_await MediaCodec::runOffLoopIf(true, std::move(whole));
                    if (!self)
                        co_return;
                    // A file that cannot be read gives an empty digest, which never equals the
                    // listed one and so counts as a mismatch.
                    digest = hashed ? hashed->hexDigest() : QString();
                }
                if (digest != expected) {
                    // Must come before the removal, since a removed file reports size 0: with 300
                    // bytes done and a bad file of 100, done falls back to 200.
                    run.done -= QFileInfo(part).size();
                    QFile::remove(part);
                    hasher.reset();
                    // The first mismatch earns one more download, the second ends the job.
                    if (++mismatches > 1)
                        throw Fatal(QStringLiteral("Checksum mismatch for %1 (downloaded twice).").arg(name));
                    continue; // the same link, from the first byte
                }
            }
            // QFile::rename does not overwrite, so an old file of another size has to go first.
            if (QFileInfo::exists(target) && !QFile::remove(target))
                throw Fatal(QStringLiteral("Could not replace %1.").arg(name));
            // Bytes collect under the ".part" name and take the final one only here, after any
            // listed checksum has matched.
            if (!QFile::rename(part, target))
                throw Fatal(QStringLiteral("Could not finish %1.").arg(name));
            co_return;
        }

        if (outcome == Outcome::refused) {
            // Three fresh links in a row are tried; the fourth refusal without any bytes in
            // between gives up.
            if (++refreshes > 3)
                throw Fatal(QStringLiteral("Download link for %1 keeps being refused.").arg(name));
            // This stands outside the try block above, so a failure to get the list ends the job
            // instead of being retried.
            const QVariantMap fresh = co_await fetchDownloadUrls(run.id);
            if (!self)
                co_return;
            // Optional, to tell a file missing from the new list from one listed with an empty
            // link.
            std::optional<QString> renewed;
            for (const QVariant &candidate : fresh.value(QStringLiteral("files")).toList()) {
                const QVariantMap file = candidate.toMap();
                if (file.value(QStringLiteral("filename")).toString() == name) {
                    renewed = file.value(QStringLiteral("downloadUrl")).toString();
                    break;
                }
            }
            if (!renewed)
                throw Fatal(QStringLiteral("%1 is no longer offered for download.").arg(name));
            link = *renewed;
            continue;
        }

        Diagnostics::logLine(QStringLiteral("[ModelDownloadService fetchFile error]: ") + message);
        // An abort asked for by the user shows up as a failed attempt. It is not counted; the top
        // of the loop turns it into Interrupted.
        if (run.job->cancelled || run.job->paused)
            continue;
        // A restart counts here and as an ordinary failure below. With maxRestarts at 2, the third
        // restart gives up.
        if (restarted && ++restarts > m_options.maxRestarts)
            throw Fatal(QStringLiteral("%1 keeps arriving in another size than listed; giving up.").arg(name));
        // The limit is the number of failures that are still retried: at 5, the sixth in a row
        // gives up.
        if (++failures > m_options._maxNetworkFailures)
            throw Fatal(
                QStringLiteral("Network unavailable (%1). Partial files are kept; resume to continue.").arg(message));
        const QList<std::chrono::milliseconds> &delays = m_options._retryDelays;
        // The first failure takes the first delay, and the last delay repeats once the list runs
        // out. With delays of 1, 2 and 5 s, the third and the seventh failure both wait 5 s.
        const auto delay = delays.isEmpty() ? std::chrono::milliseconds(0)
                                            : delays.at(std::min<qsizetype>(failures, delays.size()) - 1);
        emitJob(run, ModelDownloadStatus::waitingForNetwork, name, false, waitingText(delay));
        // A copy: the wait must outlive a setOptions() that comes while it runs.
        const auto backOff = m_options.backOff;
        if (backOff)
            co_await backOff(delay);
        else
            co_await QCoro::sleepFor(delay);
        if (!self)
            co_return;
        // Recounted from the disk, so the sum matches what is really there before the next attempt
        // adds to it.
        run.done = _bytesOnDisk(run.files, run.targets);
    }
}

// The flag is set before the abort, so the attempt that breaks off finds the reason for it.
// Without a job nothing happens.
void ModelDownloadService::pause(const QString &modelId)
{
    if (const auto job = m_jobs.value(normalizeModelId(modelId))) {
        job->paused = true;
        job->abort();
    }
}

// With a job running, this only signals it and returns; runJob then deletes the partial files and
// sends the record. Without one, as after a pause, both are done here.
QCoro::Task<void> ModelDownloadService::cancel(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    if (const auto job = m_jobs.value(id)) {
        job->cancelled = true;
        job->abort();
        co_return;
    }
    QPointer<ModelDownloadService> self(this);
    co_await _discardPartial(id);
    if (self)
        _emitProgress(ModelDownloadProgress{id, ModelDownloadStatus::notDownloaded, 0, 0, 0, {}, {}});
}

QCoro::Task<void> ModelDownloadService::_discardPartial(QString modelId)
{
    const QString id = normalizeModelId(modelId);
    const auto folder = modelFolder(id);
    if (folder && QFileInfo(*folder).isDir()) {
        // Goes through subfolders and hidden files as well, so no partial file is left behind
        // deeper in the model's folder.
        QDirIterator it(*folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".part")))
                QFile::remove(path);
        }
    }
    // Runs even when there is no folder, so a cancelled model does not stay marked as pending.
    co_await _setPending(id, false);
}

// True from the start of downloadModel until its run has ended; a paused model has no job and is
// not active.
bool ModelDownloadService::isActive(const QString &modelId) const
{
    return m_jobs.contains(normalizeModelId(modelId));
}

bool ModelDownloadService::hasActiveDownloads() const
{
    if (!m_jobs.isEmpty())
        return true;
    // The latest records are asked too, so a model shown as checking, downloading, verifying or
    // waiting for the network counts even without a job here. Paused and failed ones do not.
    for (const ModelDownloadProgress &record : m_latestProgress) {
        switch (record.status) {
        case ModelDownloadStatus::downloading:
        case ModelDownloadStatus::checking:
        case ModelDownloadStatus::waitingForNetwork:
        case ModelDownloadStatus::verifying:
            return true;
        default:
            break;
        }
    }
    return false;
}
