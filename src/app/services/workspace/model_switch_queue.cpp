// Per-address ordering of model switches and the generations that need them.
#include "services/workspace/model_switch_queue.h"

#include <QCoro/QCoroSignal>

ModelSwitchQueue::Lease::Lease(ModelSwitchQueue *queue, QString address)
    : m_queue(queue), m_address(std::move(address))
{
}

ModelSwitchQueue::Lease::Lease(Lease &&other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr)), m_address(std::move(other.m_address))
{
}

ModelSwitchQueue::Lease &ModelSwitchQueue::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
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
    if (auto *queue = std::exchange(m_queue, nullptr))
        queue->leave(m_address);
}

ModelSwitchQueue &ModelSwitchQueue::shared()
{
    // Never destroyed: requests may still hold leases while the process ends.
    static auto *queue = new ModelSwitchQueue();
    return *queue;
}

QCoro::Task<ModelSwitchQueue::Lease> ModelSwitchQueue::acquire(QString address, QString model)
{
    const quint64 ticket = m_nextTicket++;
    m_addresses[address].waiting.push_back(Waiter{ticket, model});
    while (!tryEnter(address, ticket))
        co_await qCoro(this, &ModelSwitchQueue::changed);
    co_return Lease(this, address);
}

bool ModelSwitchQueue::tryEnter(const QString &address, quint64 ticket)
{
    Address &state = m_addresses[address];
    if (state.waiting.empty() || state.waiting.front().ticket != ticket)
        return false;
    const QString model = state.waiting.front().model;
    if (state.holders > 0 && state.model != model)
        return false;
    state.waiting.pop_front();
    state.model = model;
    ++state.holders;
    // The next waiter may be for the same model.
    if (!state.waiting.empty())
        emit changed();
    return true;
}

void ModelSwitchQueue::leave(const QString &address)
{
    auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    if (--it->holders <= 0) {
        it->holders = 0;
        it->model.clear();
        if (it->waiting.empty())
            m_addresses.erase(it);
    }
    emit changed();
}

QString ModelSwitchQueue::holder(const QString &address) const
{
    return m_addresses.value(address).model;
}

int ModelSwitchQueue::holders(const QString &address) const
{
    return m_addresses.value(address).holders;
}
