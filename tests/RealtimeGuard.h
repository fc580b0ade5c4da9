#pragma once

#include <cstddef>

/** Counts heap allocations and mutex locks made by the current thread while a
    guard is alive: the audio path must make none. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    size_t allocations() const noexcept;
    size_t locks() const noexcept;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;
};
