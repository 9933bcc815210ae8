#pragma once

#include <chrono>

#include <QCoro/QCoroTask>

class QProcess;

namespace ProcessStart {

// Waits until a started process runs or fails to start (QCoro's own wait sees only
// success and would sit out its whole time-out on a failure). True when it started,
// also when it has already ended again.
QCoro::Task<bool> waitStarted(QProcess *process, std::chrono::milliseconds timeout);

} // namespace ProcessStart
