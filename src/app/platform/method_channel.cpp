/*
 * Routes calls by channel name through one table of handlers shared by the whole process. The
 * table has no lock, so installing and calling must stay on the UI loop.
 */
#include "platform/method_channel.h"

#include <QHash>

namespace {
QHash<QString, MethodChannel::Handler> &handlers()
{
    static QHash<QString, MethodChannel::Handler> table;
    return table;
}
} // namespace

void MethodChannel::setHandler(const QString &channel, Handler handler)
{
    // Inserting under a name already present replaces its handler.
    if (handler)
        handlers().insert(channel, std::move(handler));
    else
        handlers().remove(channel);
}

bool MethodChannel::hasHandler(const QString &channel)
{
    return handlers().contains(channel);
}

QCoro::Task<ChannelReply> MethodChannel::invoke(QString channel, QString method, QVariantMap arguments)
{
    // Copy the handler: it may be replaced while the call is under way.
    const Handler handler = handlers().value(channel);
    // A channel that is not in the table yields an empty std::function, and calling that would
    // throw.
    if (!handler)
        co_return ChannelReply::failure(QStringLiteral("MissingPlugin"),
                                        QStringLiteral("No handler for channel %1").arg(channel));
    co_return co_await handler(std::move(method), std::move(arguments));
}
