// Backs Qt's download buffer with memory a little ahead of its network thread, on a worker.
#pragma once

#include <QSharedPointer>
#include <QtGlobal>

#include <memory>

// A large answer of known length is written by Qt's network thread into one fresh buffer,
// and each fresh page costs that thread a fault and a page of zeroes: about a third of
// the answer's time. A worker touches the pages first, a bounded stretch ahead of what has
// arrived, so the network thread writes into memory that is already there and no more is
// taken than the answer is sending.
//
// Each page is touched by an atomic read-modify-write that writes back the byte it read,
// so a byte the network thread has already written is never changed. (madvise's
// MADV_POPULATE_WRITE does the same but holds the process's memory map lock while it
// works, and the loop's own allocations then wait behind it.) Lives on the event loop.
class DownloadBufferBacking
{
public:
    // Bytes backed beyond what has arrived.
    static constexpr qint64 kAhead = 16 * 1024 * 1024;

    DownloadBufferBacking(QSharedPointer<char> buffer, qint64 length);

    // The first `written` bytes of the buffer have arrived.
    void arrived(qint64 written);

    // How far the buffer is backed (for tests).
    qint64 backed() const;

private:
    struct State;
    QSharedPointer<char> m_buffer;
    qint64 m_length;
    std::shared_ptr<State> m_state;
};
