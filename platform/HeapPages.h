#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nrv::platform
{
// Gives the whole pages of freed heap memory back to the system. The allocator keeps memory freed
// below blocks still in use resident for later; after a burst of short-lived allocations (a view
// built and painted) much of it may never be wanted again.
inline void ReturnFreedHeapPages()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Keeps the allocator's thresholds where they start. Once a large block (a decoded picture, a file
// read whole) is freed, glibc raises both for the rest of the session: later large blocks then come
// from the heap instead of their own pages, and the freed memory at the heap's top is kept.
inline void KeepHeapThresholds()
{
#if defined(__GLIBC__)
    constexpr int kThreshold = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kThreshold);
#endif
}
} // namespace nrv::platform
