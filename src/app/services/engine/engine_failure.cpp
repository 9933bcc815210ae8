#include "services/engine/engine_failure.h"

#include "services/net/http_call.h"

namespace EngineFailure {

bool isSocketFailure(const HttpReply &reply)
{
    if (reply.answered() || reply.timedOut)
        return false;
    return isConnectionError(reply.error);
}

QString exceptionText(const HttpReply &reply, std::chrono::milliseconds timeout)
{
    if (reply.timedOut) {
        return QStringLiteral("TimeoutException after %1 s: the engine did not answer in time")
            .arg(double(timeout.count()) / 1000.0);
    }
    if (reply.error == QNetworkReply::ConnectionRefusedError)
        return QStringLiteral("SocketException: Connection refused");
    if (reply.error == QNetworkReply::RemoteHostClosedError)
        return QStringLiteral("SocketException: Connection reset by peer");
    if (isSocketFailure(reply))
        return QStringLiteral("SocketException: %1").arg(reply.errorString);
    return QStringLiteral("ClientException: %1").arg(reply.errorString);
}

} // namespace EngineFailure
