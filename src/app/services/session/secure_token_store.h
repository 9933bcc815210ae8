#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

struct ChannelReply;

// Keeps the session's tokens between runs. First choice is the OS keychain, reached
// only over the host's secure-storage channel; after the first failed keychain read
// or write the store stays, for the rest of the run, with an in-memory map backed by
// one owner-only file per token (TokenFallbackFile). No operation ever fails.
class SecureTokenStore : public QObject
{
    Q_OBJECT
public:
    explicit SecureTokenStore(QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString token);
    // Forgets the key in memory, keychain and file.
    QCoro::Task<void> remove(QString key);

    // The key's fallback file (its folder created when missing), or none.
    std::optional<QString> _getFallbackFile(const QString &key) const;

    bool fallbackMode() const { return m_fallbackMode; }

    // A keychain that does not answer in time counts as failing (a locked keyring
    // may wait for a password prompt forever).
    std::chrono::milliseconds keychainTimeout() const { return m_keychainTimeout; }
    void setKeychainTimeout(std::chrono::milliseconds timeout) { m_keychainTimeout = timeout; }

    // Options sent with every keychain call: readable while unlocked, not synchronised,
    // not bound to a secure enclave, in the data-protection keychain.
    static QVariantMap keychainOptions();

private:
    QCoro::Task<ChannelReply> callKeychain(QString method, QVariantMap arguments);

    QHash<QString, QString> m_memory;
    bool m_fallbackMode = false;
    std::chrono::milliseconds m_keychainTimeout{15000};
};
