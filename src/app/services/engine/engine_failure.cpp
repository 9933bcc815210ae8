/*
 * Sorts a reply without an HTTP answer by its flags and network error, and words the outcome as
 * text. The predicates rule out answered and timed-out replies before looking at the error code,
 * and exceptionText falls back on isSocketFailure for its general socket case.
 */
#include "services/engine/engine_failure.h"

#include "services/net/http_call.h"

namespace EngineFailure {

bool isSocketFailure(const HttpReply &reply)
{
    if (reply.answered() || reply.timedOut)
        return false;
    return isConnectionError(reply.error);
}

bool neverReached(const HttpReply &reply)
{
    if (reply.answered() || reply.timedOut)
        return false;
    switch (reply.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    // A connection closed by the remote host lands here too, since the request may already have
    // gone out.
    default:
        return false;
    }
}

bool closedAfterRequest(const HttpReply &reply)
{
    if (reply.answered() || reply.timedOut || reply.tooLarge)
        return false;
    return reply.error == QNetworkReply::RemoteHostClosedError
           || reply.error == QNetworkReply::ProxyConnectionClosedError;
}

namespace {
constexpr qsizetype kQuoteLength = 4000;
} // namespace

QString sizeText(qint64 bytes)
{
    // Only exact multiples move up a unit, so nothing is rounded: 1572864 gives "1536 KB", 1500
    // gives "1500 bytes".
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString quoted(const QString &text)
{
    if (text.size() <= kQuoteLength)
        return text;
    // The ellipsis comes on top of the limit, so a cut text is 4001 long.
    return text.left(kQuoteLength) + QStringLiteral("\u2026");
}

QString exceptionText(const HttpReply &reply, std::chrono::milliseconds timeout)
{
    // The flags are tested before the error code, so they decide the wording whatever error is
    // set.
    if (reply.tooLarge)
        return QStringLiteral("FormatException: the engine's answer is too large");
    if (reply.timedOut) {
        return QStringLiteral("TimeoutException after %1 s: the engine did not answer in time")
            .arg(double(timeout.count()) / 1000.0);
    }
    // These two fixed texts must precede the general socket case, which would word them with
    // errorString instead.
    if (reply.error == QNetworkReply::ConnectionRefusedError)
        return QStringLiteral("SocketException: Connection refused");
    if (reply.error == QNetworkReply::RemoteHostClosedError)
        return QStringLiteral("SocketException: Connection reset by peer");
    if (isSocketFailure(reply))
        return QStringLiteral("SocketException: %1").arg(reply.errorString);
    return QStringLiteral("ClientException: %1").arg(reply.errorString);
}

} // namespace EngineFailure
