// Advice to the kernel about large buffers that are about to be written.
#pragma once

#include <QtGlobal>

namespace LargeMemory {

// Backs the pages of [data, data + size) with memory now, as writing them would, but
// without touching their contents: so the buffer may be being written meanwhile by
// another thread, which then takes no page faults there. In pieces, so that no other
// thread of the process waits long on the kernel's lock of its memory map. Slow (the
// cost of the page faults): for a worker thread. Does nothing where the system has no
// such call.
void populate(char *data, qsizetype size);

} // namespace LargeMemory
