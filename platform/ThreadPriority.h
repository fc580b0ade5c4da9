#pragma once

namespace platform
{
    /** True on a thread that runs at real-time priority, such as a host's audio thread:
        work that may allocate or block must not run there. Costs no system call once
        the thread's priority is known. */
    bool runsInRealTime() noexcept;
}
