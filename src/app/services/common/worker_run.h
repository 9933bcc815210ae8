// Runs a function on a worker thread and hands its result back to the awaiting coroutine by moving it.
#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

namespace WorkerRun {

// Awaiting a QFuture copies its result out of the future's store, so a list of records
// comes back shared with that store: the first change to it copies every record on the
// loop. The result here is moved out instead. `work` must touch only the data it owns.
// It runs on `pool`'s threads: work that holds a thread for long (a download's writer)
// brings a pool of its own, so that the application's shared threads stay free for short work.
template<typename Work>
auto run(QThreadPool *pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        QFuture<void> running = QtConcurrent::run(pool, std::move(work));
        co_await running;
    } else {
        auto slot = std::make_shared<std::optional<Result>>();
        // Named: GCC 12 destroys a temporary of a co_await expression twice.
        QFuture<void> running = QtConcurrent::run(pool,
                                                  [slot, work = std::move(work)]() mutable { slot->emplace(work()); });
        co_await running;
        co_return std::move(**slot);
    }
}

// The same on the application's shared threads.
template<typename Work>
auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    return run(QThreadPool::globalInstance(), std::move(work));
}

} // namespace WorkerRun
