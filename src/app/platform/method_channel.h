#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

#include <QCoro/QCoroTask>

// The answer of a plug-in over its channel: a value, or an error with a code.
struct ChannelReply
{
    bool ok = true;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static ChannelReply success(QVariant value = {}) { return {true, std::move(value), {}, {}}; }
    static ChannelReply failure(QString code, QString message)
    {
        return {false, {}, std::move(code), std::move(message)};
    }
};

// Named method channels between the application library and the host's plug-ins.
// The host installs one handler per channel; tests install fakes. All calls happen
// on the UI loop.
class MethodChannel
{
public:
    using Handler = std::function<QCoro::Task<ChannelReply>(QString method, QVariantMap arguments)>;

    // Installs (or, with an empty handler, removes) the handler of a channel.
    static void setHandler(const QString &channel, Handler handler);
    static bool hasHandler(const QString &channel);

    // Calls a method; a channel without a handler answers the error "MissingPlugin".
    static QCoro::Task<ChannelReply> invoke(QString channel, QString method, QVariantMap arguments = {});
};

// The two channels and their methods.
namespace PlatformChannels {
// pickFiles {allowMultiple: bool, allowedExtensions: QStringList, compressImages: bool}
//   -> a QVariantList of {path, name, size} maps, or a null value when cancelled.
inline const QString filePicker = QStringLiteral("halvex/file_picker");
inline const QString pickFiles = QStringLiteral("pickFiles");

// read {key} -> QString or null; write {key, value}; delete {key}.
inline const QString secureStorage = QStringLiteral("halvex/secure_storage");
inline const QString read = QStringLiteral("read");
inline const QString write = QStringLiteral("write");
inline const QString remove = QStringLiteral("delete");
} // namespace PlatformChannels
