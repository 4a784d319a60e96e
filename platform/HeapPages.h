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
} // namespace nrv::platform
