#include "platform/ThreadPriority.h"

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <pthread.h>
 #include <sched.h>
#endif

namespace platform
{

#if defined (_WIN32)

// Hosts run audio at time-critical priority or in the multimedia class scheduler's
// pro-audio task, which reports the same.
bool runsInRealTime() noexcept
{
    return GetThreadPriority (GetCurrentThread()) >= THREAD_PRIORITY_TIME_CRITICAL;
}

#else

bool runsInRealTime() noexcept
{
    int policy = SCHED_OTHER;
    sched_param parameters {};
    if (pthread_getschedparam (pthread_self(), &policy, &parameters) != 0)
        return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

#endif

} // namespace platform
