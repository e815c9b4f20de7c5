#include "engine/InstanceCounter.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
/** Free memory up to which the heap is handed back. Handing back costs about 1.5-2 ms per MB
    of free pages on the closing thread, and the host pays again in page faults when it reuses
    them; above this the free memory is mostly the host's own, which it reuses anyway. */
constexpr size_t handBackLimitBytes = (size_t) 32 << 20;

std::atomic<int>& liveInstances() noexcept
{
    static std::atomic<int> count { 0 };
    return count;
}
} // namespace

InstanceCounter::InstanceCounter() noexcept
{
    liveInstances().fetch_add (1);
}

InstanceCounter::~InstanceCounter()
{
    if (liveInstances().fetch_sub (1) == 1)
    {
#if defined(__GLIBC__)
        // glibc keeps freed blocks for the next allocation; with no instance left they are only
        // the host's memory held for nothing. A census of the free blocks is cheap beside the
        // hand-back (6.5 ms against 1.1 s in a 1.5 GB heap with 24,000 holes), so a host with
        // a large, fragmented heap is left alone.
        if (mallinfo2().fordblks <= handBackLimitBytes)
            malloc_trim (0);
#endif
    }
}

int InstanceCounter::live() noexcept
{
    return liveInstances().load();
}
