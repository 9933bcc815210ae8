/*
 * Sorts failed HTTP replies and words them as exception texts. exceptionText() goes from the
 * specific to the general: time-out, two fixed socket wordings, other socket failures, then the
 * rest.
 */
#include "engine_failure.h"

#include "http_call.h"

namespace EngineFailure {

bool isSocketFailure(const HttpReply &reply)
{
    // A reply that was answered or timed out is no socket failure, whatever its error code says.
    if (reply.answered() || reply.timedOut)
        return false;
    switch (reply.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QString exceptionText(const HttpReply &reply, std::chrono::milliseconds timeout)
{
    // Tested first, so a time-out is named as such whatever error code came with it; 1500 ms reads
    // "1.5 s".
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
