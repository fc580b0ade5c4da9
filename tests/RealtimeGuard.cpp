// Global allocation and lock hooks for the real-time tests. Every operator new of the
// test binary passes through here; pthread_mutex_lock is interposed and forwarded.
#include "RealtimeGuard.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
    thread_local int guardDepth = 0;
    thread_local size_t allocationCount = 0;
    thread_local size_t lockCount = 0;

    void* allocate (std::size_t size)
    {
        if (guardDepth > 0)
            ++allocationCount;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (guardDepth > 0)
            ++allocationCount;
        void* p = nullptr;
        if (posix_memalign (&p, (size_t) alignment < sizeof (void*) ? sizeof (void*) : (size_t) alignment,
                            size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();
        return p;
    }
}

RealtimeGuard::RealtimeGuard()
{
    ++guardDepth;
    allocationCount = 0;
    lockCount = 0;
}

RealtimeGuard::~RealtimeGuard() { --guardDepth; }

size_t RealtimeGuard::allocations() const noexcept { return allocationCount; }
size_t RealtimeGuard::locks() const noexcept { return lockCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (guardDepth > 0)
        ++lockCount;
    return next (mutex);
}
#endif
