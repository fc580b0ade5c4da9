// Allocation and lock hooks for the real-time tests. Without a sanitizer the C allocator
// itself is interposed, so every allocation path is seen; under a sanitizer (which owns
// malloc) operator new is replaced instead. Lock functions are interposed and forwarded.
#include "RealtimeGuard.h"
#include "tests/Sanitizers.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

#if VELMORA_ADDRESS_SANITIZER || VELMORA_THREAD_SANITIZER
 // The value picks one of the two hook sets below. They exclude each other so that an operator new
 // that ends in malloc is counted once, not twice.
 #define VELMORA_HOOK_C_ALLOCATOR 0
#else
 #define VELMORA_HOOK_C_ALLOCATOR 1
#endif

namespace
{
    // A depth and not a flag, so that the end of an inner guard leaves the outer one counting.
    // Being thread_local, it keeps allocations of other threads out of the result.
    thread_local int guardDepth = 0;
    // The counters belong to the thread, not to a guard object, so nested guards share them.
    thread_local size_t allocationCount = 0;
    thread_local size_t lockCount = 0;

    // Runs inside malloc itself, so it must not allocate: it touches nothing but plain
    // thread-local integers.
    inline void countAllocation() noexcept
    {
        if (guardDepth > 0)
            ++allocationCount;
    }

    // Marked maybe_unused because the lock hooks that call it are left out under a sanitizer.
    [[maybe_unused]] inline void countLock() noexcept
    {
        if (guardDepth > 0)
            ++lockCount;
    }

    // Finds the definition that follows this one in the dynamic linker's search order, which is
    // the real library function. Calling it by its plain name would enter the hook again without
    // end.
    template <typename Function>
    Function next (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }
}

// Zeroing lets consecutive guards on a thread start afresh. A nested guard also clears what the
// outer one has counted so far.
RealtimeGuard::RealtimeGuard()
{
    ++guardDepth;
    allocationCount = 0;
    lockCount = 0;
}

// Must run on the thread that created the guard, since it lowers that thread's own depth. The
// counts stay as they are until the next guard starts.
RealtimeGuard::~RealtimeGuard() { --guardDepth; }

// Reads the counter of the calling thread, so asking from another thread would not give the
// guard's result.
size_t RealtimeGuard::allocations() const noexcept { return allocationCount; }
size_t RealtimeGuard::locks() const noexcept { return lockCount; }

#if VELMORA_HOOK_C_ALLOCATOR

extern "C"
{
    // The hooks forward to these glibc entry points instead of using next(), because dlsym may
    // allocate and would then come back into the hook before it had an address to call.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* memalign (size_t, size_t);   // glibc's own, which <cstdlib> does not declare

    // free has no hook: releasing memory is not counted, and the blocks come from glibc, so its
    // own free fits them.
    void* malloc (size_t size)                 { countAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)   { countAllocation(); return __libc_calloc (count, size); }
    // Counts each call, even one that shrinks a block in place.
    void* realloc (void* p, size_t size)       { countAllocation(); return __libc_realloc (p, size); }
    void* aligned_alloc (size_t a, size_t size) { countAllocation(); return __libc_memalign (a, size); }
    void* memalign (size_t a, size_t size)     { countAllocation(); return __libc_memalign (a, size); }

    // Reports failure through its return value and leaves *out untouched in that case.
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        countAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12;   // ENOMEM
        *out = p;
        return 0;
    }
}

#else

namespace
{
    // A request for 0 bytes becomes 1, because malloc (0) may return null while operator new has
    // to return a real pointer.
    void* allocate (std::size_t size)
    {
        countAllocation();
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        countAllocation();
        void* p = nullptr;
        // posix_memalign rejects alignments below the size of a pointer, so a request for 4 is
        // raised to 8 on a 64-bit system. The larger alignment still satisfies the caller.
        if (posix_memalign (&p, (size_t) alignment < sizeof (void*) ? sizeof (void*) : (size_t) alignment,
                            size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();
        return p;
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms must report failure as null; an exception leaving a noexcept function would
// end the program.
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
// Memory from malloc and from posix_memalign is both released with free, so all the delete forms
// can share this one call.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// <new> declares the sized forms only where sized deallocation is on (not by default in clang).
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
// The size and alignment arguments carry nothing free needs, so they are ignored here and below.
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

#if ! VELMORA_THREAD_SANITIZER && ! VELMORA_ADDRESS_SANITIZER
extern "C"
{
    // Defined under the library's own name so that calls bind to it first. The real function is
    // looked up once, on the first call, and kept in the static.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        static const auto forward = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        countLock();
        return forward (m);
    }

    // A try counts even when it fails to get the mutex: the audio path is not meant to touch one
    // at all.
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto forward = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        countLock();
        return forward (m);
    }

    // Shared locks count like exclusive ones, since a reader can be made to wait for a writer.
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static const auto forward = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        countLock();
        return forward (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static const auto forward = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        countLock();
        return forward (l);
    }

    // Counted on entry, whether or not the semaphore makes the thread wait.
    int sem_wait (sem_t* s)
    {
        static const auto forward = next<int (*) (sem_t*)> ("sem_wait");
        countLock();
        return forward (s);
    }
}
#endif
