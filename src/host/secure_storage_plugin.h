#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

#include <QCoro/QCoroTask>

#include "platform/method_channel.h"

class PluginRegistrar;

namespace QKeychain {
class Job;
}

// The secure-storage plug-in: read, write and delete a text value by key in the
// user's keychain (the Secret Service on Linux, through QtKeychain), bound to the
// channel PlatformChannels::secureStorage.
//
// QtKeychain's insecure fallback (plain-text settings) stays off: when no keychain
// answers, the caller is told so and decides. A keychain that never answers (a locked
// keyring waiting for a password prompt, a stalled bus) is answered with the error
// "Timeout" after timeout(), so no caller ever hangs.
class SecureStoragePlugin : public QObject
{
    Q_OBJECT
public:
    static inline const QString registrationKey = QStringLiteral("SecureStoragePlugin");
    static inline const QString defaultService = QStringLiteral("halvex.secure_storage");

    static void registerWithRegistrar(PluginRegistrar *registrar);

    explicit SecureStoragePlugin(QObject *parent = nullptr);

    // A channel handler bound to this plug-in; once the plug-in is gone it answers
    // "MissingPlugin".
    MethodChannel::Handler handler();

    // Methods: read {key} -> QString or null; write {key, value}; delete {key}.
    // Bad arguments answer "InvalidArguments", other methods "NotImplemented".
    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariantMap arguments);

    QString service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }

    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    enum class Operation { read, write, remove };
    static QCoro::Task<ChannelReply> run(QKeychain::Job *job, Operation operation, std::chrono::milliseconds timeout);

    QString m_service = defaultService;
    std::chrono::milliseconds m_timeout{2000};
};
