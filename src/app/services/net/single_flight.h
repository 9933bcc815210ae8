// One asynchronous operation shared by every caller that asks for it while it runs.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "services/net/start_detached.h"

// Single-flight: the owner keeps the run in flight as one QFuture<T>, and every caller of
// run() awaits that future. Each run goes on to its end even when nobody waits any more or
// its owner (and this object) went away; its result, or the exception it threw, reaches
// every caller that awaits it.
//
// After a run ended, the next caller starts a new one (startAgain), or gets the ended
// run's outcome at once (keepResult: an operation done once, such as a first load).
template<typename T>
class SingleFlight
{
public:
    using Operation = std::function<QCoro::Task<T>()>;
    enum class AfterEnd { startAgain, keepResult };

    explicit SingleFlight(AfterEnd afterEnd = AfterEnd::startAgain) : m_state(std::make_shared<State>())
    {
        m_state->afterEnd = afterEnd;
    }
    Q_DISABLE_COPY_MOVE(SingleFlight)

    // The future of the run in flight (or the kept one); starts `operation` as a new run
    // first when there is none. The operation is called at once, on this thread.
    QFuture<T> join(const Operation &operation)
    {
        if (m_state->current)
            return *m_state->current;
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        const QFuture<T> future = promise->future();
        m_state->current = future;
        const quint64 generation = ++m_state->generation;
        startDetached(drive(m_state, generation, operation, promise), "SingleFlight", "A shared run");
        return future; // also when the run already ended, and forgot itself, in drive()
    }

    // Awaits the outcome of join(operation).
    QCoro::Task<T> run(const Operation &operation) { return awaitOutcome(join(operation)); }

    // A run is under way.
    bool isRunning() const { return m_state->current && !m_state->current->isFinished(); }

    // Lets go of the current run: it goes on for those who await it, but the next caller
    // starts a new run, and the old run's end leaves the new one alone.
    void forget()
    {
        m_state->current.reset();
        ++m_state->generation;
    }

private:
    struct State
    {
        AfterEnd afterEnd = AfterEnd::startAgain;
        std::optional<QFuture<T>> current;
        quint64 generation = 0; // advanced by every new run and every forget()
    };

    static QCoro::Task<void> drive(std::weak_ptr<State> state, quint64 generation, Operation operation,
                                   std::shared_ptr<QPromise<T>> promise)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await operation();
            else
                promise->addResult(co_await operation());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        if (const auto alive = state.lock();
            alive && alive->generation == generation && alive->afterEnd == AfterEnd::startAgain)
            alive->current.reset();
        promise->finish();
    }

    static QCoro::Task<T> awaitOutcome(QFuture<T> future)
    {
        if constexpr (std::is_void_v<T>)
            co_await future;
        else
            co_return co_await future;
    }

    std::shared_ptr<State> m_state;
};
