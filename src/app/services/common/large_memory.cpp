// Advice to the kernel about large buffers that are about to be written.
#include "services/common/large_memory.h"

#include <algorithm>
#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace LargeMemory {

void populate(char *data, qsizetype size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::uintptr_t kPiece = 256 * 1024;
    if (size <= 0)
        return;
    // Whole pages only: the partly covered ones at the edges are left as they are.
    auto at = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(kPage - 1);
    while (at < end) {
        const std::uintptr_t piece = std::min(kPiece, end - at);
        // Only a head start: when it is refused, the pages are backed when written.
        if (madvise(reinterpret_cast<void *>(at), piece, MADV_POPULATE_WRITE) != 0)
            return;
        at += piece;
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace LargeMemory
