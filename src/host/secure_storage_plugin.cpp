/*
 * Turns method calls on the secure-storage channel into QtKeychain jobs and their outcomes into
 * channel replies. The handler given to the registrar forwards each call to handleMethodCall,
 * which checks the method and arguments, builds the matching job and hands it to run. There the
 * job is started and awaited up to the time-out, and its error becomes a success or a failure
 * code. Service name and time-out are read per call, so a changed setting applies from the next
 * call on.
 */
#include "host/secure_storage_plugin.h"

#include <QPointer>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include "host/plugin_registrar.h"

namespace {

QString errorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return QStringLiteral("NoError");
    case QKeychain::EntryNotFound:
        return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied:
        return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented:
        return QStringLiteral("NotImplemented");
    // Shares the final return with values outside the enumeration, so an unexpected error still
    // gets a code.
    case QKeychain::OtherError:
        break;
    }
    return QStringLiteral("OtherError");
}

ChannelReply invalidArguments(const QString &text)
{
    return ChannelReply::failure(QStringLiteral("InvalidArguments"), text);
}

// The key argument: a non-empty string.
bool readKey(const QVariantMap &arguments, QString *key)
{
    const QVariant value = arguments.value(QStringLiteral("key"));
    // The type is checked first because toString() would convert: a number 42 would pass as "42".
    // A missing key yields an invalid variant and fails here too.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return false;
    *key = value.toString();
    return true;
}

} // namespace

void SecureStoragePlugin::registerWithRegistrar(PluginRegistrar *registrar)
{
    // The registrar becomes the QObject parent and so owns the plug-in.
    auto *plugin = new SecureStoragePlugin(registrar);
    registrar->addMethodCallHandler(PlatformChannels::secureStorage, plugin->handler());
}

SecureStoragePlugin::SecureStoragePlugin(QObject *parent) : QObject(parent) {}

MethodChannel::Handler SecureStoragePlugin::handler()
{
    QPointer<SecureStoragePlugin> self(this);
    return [self](QString method, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
        if (!self)
            co_return ChannelReply::failure(QStringLiteral("MissingPlugin"),
                                            QStringLiteral("The secure storage is gone"));
        co_return co_await self->handleMethodCall(std::move(method), std::move(arguments));
    };
}

QCoro::Task<ChannelReply> SecureStoragePlugin::handleMethodCall(QString method, QVariantMap arguments)
{
    QString key;
    // Tested before the key, so an unknown method without a key answers "NotImplemented", not
    // "InvalidArguments".
    if (method != PlatformChannels::read && method != PlatformChannels::write && method != PlatformChannels::remove)
        co_return ChannelReply::failure(QStringLiteral("NotImplemented"),
                                        QStringLiteral("Unknown method %1").arg(method));
    if (!readKey(arguments, &key))
        co_return invalidArguments(QStringLiteral("A non-empty text \"key\" is required"));

    // Everything the job needs is copied now: the plug-in may be gone when it answers.
    const std::chrono::milliseconds timeout = m_timeout;
    if (method == PlatformChannels::read) {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        co_return co_await run(job, Operation::read, timeout);
    }
    if (method == PlatformChannels::write) {
        const QVariant value = arguments.value(QStringLiteral("value"));
        // Checked before the job exists, so the early return leaves no unstarted job behind.
        // Unlike the key, an empty text is accepted.
        if (value.typeId() != QMetaType::QString)
            co_return invalidArguments(QStringLiteral("A text \"value\" is required"));
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value.toString());
        co_return co_await run(job, Operation::write, timeout);
    }
    // Only remove is left after the method check at the top.
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_return co_await run(job, Operation::remove, timeout);
}

QCoro::Task<ChannelReply> SecureStoragePlugin::run(QKeychain::Job *job, Operation operation,
                                                   std::chrono::milliseconds timeout)
{
    // The job deletes itself once it finished, also when nobody waits for it any more.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start(); // queued: the job cannot finish before the wait below is set up

    // An empty result means the time-out passed. The job is not cancelled, so a write answered
    // with "Timeout" may still be stored later.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished) {
        co_return ChannelReply::failure(
            QStringLiteral("Timeout"), QStringLiteral("The keychain did not answer within %1 ms").arg(timeout.count()));
    }

    // The finished job is deleted through the event loop, so read its results before any further
    // co_await.
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        // The cast relies on the caller pairing Operation::read with a ReadPasswordJob.
        if (operation == Operation::read)
            co_return ChannelReply::success(static_cast<QKeychain::ReadPasswordJob *>(job)->textData());
        co_return ChannelReply::success();
    }
    // A missing entry is an answer, not a failure, when reading or deleting.
    if (error == QKeychain::EntryNotFound && operation != Operation::write)
        co_return ChannelReply::success();
    // A write that reports EntryNotFound ends here as a failure.
    co_return ChannelReply::failure(errorCode(error), job->errorString());
}
