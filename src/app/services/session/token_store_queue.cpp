/*
 * Chains token work through futures: each piece waits for the future of the one before it and then
 * finishes its own, even after an exception.
 */
#include "services/session/token_store_queue.h"

#include <QPromise>

#include <memory>

#include <QCoro/QCoroFuture>

#include "services/net/start_detached.h"

namespace {
QCoro::Task<void> runAfter(QFuture<void> earlier, TokenStoreQueue::Work work, std::shared_ptr<QPromise<void>> promise)
{
    try {
        if (!earlier.isFinished())
            co_await earlier;
        co_await work();
    } catch (...) {
        // The work reports its own failures; the queue goes on.
    }
    promise->finish();
}
} // namespace

QFuture<void> TokenStoreQueue::enqueue(Work work)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> earlier = m_last;
    // Replaced before the work starts, so work that queues more lands behind itself.
    m_last = promise->future();
    startDetached(runAfter(earlier, std::move(work), promise), "TokenStoreQueue", "A queued token call");
    return m_last;
}
