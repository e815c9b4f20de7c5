#pragma once

// Tests run as root, and root opens, reads and writes any file whatever its mode says. This
// makes the calling thread subject to file modes for a while, as any user is: it lowers the
// thread's effective capabilities that skip the permission checks (they stay permitted and
// come back at the end of the scope). Linux capabilities are per thread, so only code run on
// this thread is affected. For a user without those capabilities it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

class ScopedFilePermissionChecks
{
public:
    ScopedFilePermissionChecks()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        for (int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        active = ::syscall (SYS_capset, &header, lowered) == 0;
    }

    ~ScopedFilePermissionChecks()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    /** True when the thread now meets file modes as an ordinary user does. */
    bool isActive() const noexcept { return active; }

    ScopedFilePermissionChecks (const ScopedFilePermissionChecks&) = delete;
    ScopedFilePermissionChecks& operator= (const ScopedFilePermissionChecks&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool active = false;
};
