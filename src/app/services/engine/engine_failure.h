#pragma once

#include <QString>

#include <chrono>

struct HttpReply;

// How an engine request that got no HTTP answer is described. The texts follow the
// engine client's error rules: a time-out names "TimeoutException", a failed or broken
// connection "SocketException" (with "Connection refused" when refused).
namespace EngineFailure {

// No answer because the connection failed or broke (not a time-out, not a cancel).
bool isSocketFailure(const HttpReply &reply);

// The exception text of a request without an HTTP answer.
QString exceptionText(const HttpReply &reply, std::chrono::milliseconds timeout);

} // namespace EngineFailure
