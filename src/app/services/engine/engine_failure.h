#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

struct HttpReply;

// How an engine request that got no HTTP answer is described. The texts follow the
// engine client's error rules: a time-out names "TimeoutException", a failed or broken
// connection "SocketException" (with "Connection refused" when refused).
namespace EngineFailure {

// No answer because the connection failed or broke (not a time-out, not a cancel).
bool isSocketFailure(const HttpReply &reply);

// No answer because no connection was made: refused, no such host. The request never
// reached the engine, so nothing was started there.
bool neverReached(const HttpReply &reply);

// No answer because the engine closed the connection after the request went out: the
// request may have been read and worked on.
bool closedAfterRequest(const HttpReply &reply);

// The exception text of a request without an HTTP answer.
QString exceptionText(const HttpReply &reply, std::chrono::milliseconds timeout);

// "50 MB", "12 KB", "900 bytes".
QString sizeText(qint64 bytes);

// At most a few thousand characters of a text taken from an answer, cut with "…": a
// bound on hostile answers that keeps a whole engine message or traceback.
QString quoted(const QString &text);

} // namespace EngineFailure
