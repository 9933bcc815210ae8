#pragma once

#include <QFuture>

#include <functional>

#include <QCoro/QCoroTask>

// Runs the session's token-store work (writes, deletions) one piece at a time, in the
// order it was asked for: a sign-in's writes never overtake the deletions of an
// earlier sign-out that still waits for the keychain, nor the other way round.
class TokenStoreQueue
{
public:
    // Must not capture anything that can go away while it waits; it is called only
    // once everything queued before it has ended.
    using Work = std::function<QCoro::Task<void>()>;

    // Queues the work; the future ends when it has ended. The work runs to its end
    // whether or not anybody waits for it; what it throws is dropped.
    QFuture<void> enqueue(Work work);
    // Nothing is queued or running.
    bool isIdle() const { return m_last.isFinished(); }

private:
    QFuture<void> m_last;
};
