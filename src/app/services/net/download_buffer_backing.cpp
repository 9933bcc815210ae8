// Backs Qt's download buffer with memory a little ahead of its network thread, on a worker.
#include "services/net/download_buffer_backing.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace {
constexpr qint64 kPage = 4096;
} // namespace

struct DownloadBufferBacking::State
{
    std::atomic<qint64> wanted{0}; // back the buffer up to here
    std::atomic<qint64> backed{0}; // backed up to here (written by the worker)
    std::atomic<bool> working{false};
};

DownloadBufferBacking::DownloadBufferBacking(QSharedPointer<char> buffer, qint64 length)
    : m_buffer(std::move(buffer)), m_length(length), m_state(std::make_shared<State>())
{
}

qint64 DownloadBufferBacking::backed() const
{
    return m_state->backed.load(std::memory_order_acquire);
}

void DownloadBufferBacking::arrived(qint64 written)
{
    if (!m_buffer || written < 0)
        return;
    const qint64 wanted = std::min(m_length, written + kAhead);
    if (wanted <= m_state->wanted.load(std::memory_order_relaxed))
        return;
    // What has arrived is backed already: the worker starts where the answer is.
    if (m_state->wanted.load(std::memory_order_relaxed) == 0)
        m_state->backed.store(written, std::memory_order_relaxed);
    m_state->wanted.store(wanted, std::memory_order_release);
    if (m_state->working.exchange(true, std::memory_order_acq_rel))
        return; // the worker at it goes on to the new end
    // The worker holds the buffer and the state, so both outlive it.
    (void)QtConcurrent::run([buffer = m_buffer, state = m_state] {
        qint64 at = state->backed.load(std::memory_order_relaxed);
        while (true) {
            const qint64 end = state->wanted.load(std::memory_order_acquire);
            for (; at < end; at += kPage)
                std::atomic_ref<char>(buffer.data()[at]).fetch_or(0, std::memory_order_relaxed);
            state->backed.store(std::min(at, end), std::memory_order_release);
            state->working.store(false, std::memory_order_release);
            // A new end set while this one stopped is taken up here or by a new worker.
            if (state->wanted.load(std::memory_order_acquire) <= at
                || state->working.exchange(true, std::memory_order_acq_rel))
                return;
        }
    });
}
