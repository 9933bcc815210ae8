// Per-address ordering of model switches and the generations that need them.
#include "services/workspace/model_switch_queue.h"

#include <QTimer>

// Grants each engine address to one model at a time through move-only leases. acquire() either
// counts the caller in at once or parks its coroutine in the address's queue. Releasing a lease
// runs leave(), whose admit() counts the next waiters in and schedules their resumption. The
// holder count is what everything turns on, so one count added must be matched by one leave().
ModelSwitchQueue::Lease::Lease(ModelSwitchQueue *queue, QString address) : m_queue(queue), m_address(std::move(address))
{
}

ModelSwitchQueue::Lease::Lease(Lease &&other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr)), m_address(std::move(other.m_address))
{
}

ModelSwitchQueue::Lease &ModelSwitchQueue::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        // Gives back the lease held so far; overwriting it would leave its count in place and
        // block other models.
        release();
        m_queue = std::exchange(other.m_queue, nullptr);
        m_address = std::move(other.m_address);
    }
    return *this;
}

ModelSwitchQueue::Lease::~Lease()
{
    release();
}

void ModelSwitchQueue::Lease::release()
{
    // Emptying m_queue first makes a second release(), or the destructor after it, do nothing.
    if (ModelSwitchQueue *queue = std::exchange(m_queue, nullptr))
        queue->leave(m_address);
}

QCoro::Task<ModelSwitchQueue::Lease> ModelSwitchQueue::acquire(QString address, QString model)
{
    Address &state = m_addresses[address];
    // A same-model request also queues when others wait: with A holding and B waiting, a new A
    // goes behind B, so B is not starved.
    if (state.waiting.empty() && (state.holders == 0 || state.model == model)) {
        state.model = model;
        ++state.holders;
        co_return Lease(this, address);
    }
    // admit() has counted this request as a holder before it resumes it.
    // Named first: GCC 12 destroys a brace-initialised temporary of a co_await twice.
    Wait wait{this, address, model};
    co_await wait;
    co_return Lease(this, address);
}

void ModelSwitchQueue::Wait::await_suspend(std::coroutine_handle<> handle)
{
    queue->m_addresses[address].waiting.push_back(Waiter{model, handle});
}

void ModelSwitchQueue::admit(const QString &address)
{
    Address &state = m_addresses[address];
    // With B, B, A queued when the last A leaves, both Bs enter and the loop stops at A.
    while (!state.waiting.empty() && (state.holders == 0 || state.model == state.waiting.front().model)) {
        const Waiter next = state.waiting.front();
        state.waiting.pop_front();
        state.model = next.model;
        ++state.holders;
        // Resumed from the event loop, not from inside the request that left.
        QTimer::singleShot(0, this, [handle = next.handle] { handle.resume(); });
    }
}

void ModelSwitchQueue::leave(const QString &address)
{
    auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    if (--it->holders <= 0) {
        it->holders = 0;
        it->model.clear();
    }
    admit(address);
    // Looked up again because admit() uses the non-const hash, after which the old iterator is not
    // relied on.
    it = m_addresses.find(address);
    if (it != m_addresses.end() && it->holders == 0 && it->waiting.empty())
        m_addresses.erase(it);
}

QString ModelSwitchQueue::holder(const QString &address) const
{
    return m_addresses.value(address).model;
}

int ModelSwitchQueue::holders(const QString &address) const
{
    return m_addresses.value(address).holders;
}
