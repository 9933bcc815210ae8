/*
 * Stores tokens by trying the keychain channel first and turning to memory and a file per key once
 * it fails. Reads and writes go through callKeychain, which turns an exception or a missing answer
 * into a failed reply; that reply sets m_fallbackMode, and nothing here resets it. Writes also
 * fill m_memory, so a token written in this run survives a later keychain failure. Removal clears
 * the local copies and still asks the keychain, whatever the mode.
 */
#include "services/session/secure_token_store.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>

#include <QCoro/QCoroSignal>

#include "platform/method_channel.h"
#include "services/common/diagnostics.h"
#include "services/net/start_detached.h"
#include "services/session/token_fallback_file.h"

namespace {
constexpr char secureTokenStoreTag[] = "SecureTokenStore";

// Runs one channel call to its end and hands the answer to the promise; a throwing
// handler counts as a failed call.
QCoro::Task<void> runChannelCall(std::shared_ptr<QPromise<ChannelReply>> promise, QString method, QVariantMap arguments)
{
    ChannelReply reply;
    try {
        reply = co_await MethodChannel::invoke(PlatformChannels::secureStorage, std::move(method),
                                               std::move(arguments));
    } catch (const std::exception &error) {
        reply = ChannelReply::failure(QStringLiteral("Exception"), QString::fromUtf8(error.what()));
    } catch (...) {
        reply = ChannelReply::failure(QStringLiteral("Exception"), QStringLiteral("unknown error"));
    }
    // Reached after a success and after either catch, so the waiting side always gets one result
    // once the call ends.
    promise->addResult(reply);
    promise->finish();
}

// Joins code and message for the log, for example "Timeout: no answer from the keychain within
// 15000 ms", and leaves out the colon when one of them is empty.
QString describe(const ChannelReply &reply)
{
    if (reply.errorMessage.isEmpty())
        return reply.errorCode;
    if (reply.errorCode.isEmpty())
        return reply.errorMessage;
    return reply.errorCode + QStringLiteral(": ") + reply.errorMessage;
}
} // namespace

SecureTokenStore::SecureTokenStore(QObject *parent) : QObject(parent) {}

QVariantMap SecureTokenStore::keychainOptions()
{
    return {
        {QStringLiteral("accessibility"), QStringLiteral("unlocked_this_device")},
        {QStringLiteral("synchronizable"), false},
        {QStringLiteral("useSecureEnclave"), false},
        {QStringLiteral("useDataProtectionKeychain"), true},
    };
}

// Races the channel call against the timeout. The call runs detached and shares ownership of the
// promise, so an answer that comes too late still has a valid place to go and is simply ignored.
QCoro::Task<ChannelReply> SecureTokenStore::callKeychain(QString method, QVariantMap arguments)
{
    arguments.insert(QStringLiteral("options"), keychainOptions());
    // Copied before the wait because the store may be gone afterwards; nothing after the wait uses
    // a member.
    const auto timeout = m_keychainTimeout;
    auto promise = std::make_shared<QPromise<ChannelReply>>();
    promise->start();
    QFuture<ChannelReply> future = promise->future();
    startDetached(runChannelCall(promise, std::move(method), std::move(arguments)), "SecureTokenStore",
                  "A channel call");
    // A call that has already ended needs no watcher and no wait.
    if (!future.isFinished()) {
        QFutureWatcher<ChannelReply> watcher;
        watcher.setFuture(future);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
    }
    // Waking up does not prove success, as the timeout wakes this too; the future itself is asked.
    if (!future.isFinished() || future.resultCount() == 0)
        co_return ChannelReply::failure(
            QStringLiteral("Timeout"), QStringLiteral("no answer from the keychain within %1 ms").arg(timeout.count()));
    co_return future.result();
}

std::optional<QString> SecureTokenStore::_getFallbackFile(const QString &key) const
{
    return TokenFallbackFile::filePath(key);
}

// Looks in the keychain, then memory, then the file. A keychain that answers without a value is no
// failure: the search goes on, but the mode stays.
QCoro::Task<std::optional<QString>> SecureTokenStore::read(QString key)
{
    QPointer<SecureTokenStore> self(this);
    if (!m_fallbackMode) {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("key"), key);
        const ChannelReply reply = co_await callKeychain(PlatformChannels::read, arguments);
        // The store may have been destroyed during the wait, so no member may be used before this
        // check.
        if (!self)
            co_return std::nullopt;
        if (reply.ok && reply.value.isValid() && !reply.value.isNull())
            co_return reply.value.toString();
        if (!reply.ok) {
            Diagnostics::log(
                secureTokenStoreTag,
                QStringLiteral("secure read failed (%1), using local fallback store").arg(describe(reply)));
            m_fallbackMode = true;
        }
    }
    if (const auto it = m_memory.constFind(key); it != m_memory.constEnd())
        co_return QString(*it); // a copy: QCoro moves from a returned lvalue
    const auto file = _getFallbackFile(key);
    if (!file || !QFile::exists(*file))
        co_return std::nullopt;
    co_return TokenFallbackFile::read(*file);
}

QCoro::Task<void> SecureTokenStore::write(QString key, QString token)
{
    QPointer<SecureTokenStore> self(this);
    // Done before the keychain call, so if the write succeeds but a later read times out, that
    // read still finds the token here.
    m_memory.insert(key, token);
    if (!m_fallbackMode) {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("key"), key);
        arguments.insert(QStringLiteral("value"), token);
        const ChannelReply reply = co_await callKeychain(PlatformChannels::write, arguments);
        if (!self)
            co_return;
        if (reply.ok)
            co_return;
        Diagnostics::log(secureTokenStoreTag, QStringLiteral("Keyring/libsecret unavailable (%1). Falling back to "
                                                             "secure local configuration file.")
                                                  .arg(describe(reply)));
        m_fallbackMode = true;
    }
    // Reached when the keychain has failed now or earlier in the run. If the file fails too, the
    // copy in m_memory lasts until the store goes.
    const auto file = _getFallbackFile(key);
    QString error = QStringLiteral("no home folder");
    if (!file || !TokenFallbackFile::write(*file, token, &error))
        Diagnostics::log(secureTokenStoreTag,
                         QStringLiteral("fallback file write failed (%1), keeping token in memory").arg(error));
}

QCoro::Task<void> SecureTokenStore::remove(QString key)
{
    // The local copies go first: a keychain that does not answer must not keep the
    // token in a file for the next run.
    m_memory.remove(key);
    if (const auto file = _getFallbackFile(key); file && QFile::exists(*file))
        TokenFallbackFile::remove(*file);
    // Also sent in fallback mode, since the keychain may hold a token from before the failure. The
    // reply is dropped.
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    co_await callKeychain(PlatformChannels::remove, arguments);
}
