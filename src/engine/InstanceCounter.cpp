#include "engine/InstanceCounter.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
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
        // the host's memory held for nothing.
        malloc_trim (0);
#endif
    }
}

int InstanceCounter::live() noexcept
{
    return liveInstances().load();
}
