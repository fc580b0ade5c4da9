#pragma once

#include <atomic>

namespace juce
{

/** A one-byte flag that one thread sets and another clears, each access whole and
    unordered: a lost set is made good by the next periodic update, so no lock or
    read-modify-write is needed. */
class RelaxedFlag
{
public:
    explicit RelaxedFlag (bool initial) noexcept : flag (initial) {}

    RelaxedFlag& operator= (bool value) noexcept
    {
        flag.store (value, std::memory_order_relaxed);
        return *this;
    }

    operator bool() const noexcept { return flag.load (std::memory_order_relaxed); }

    /** The flag itself, for code that reads it without knowing this class. */
    const std::atomic<bool>& atomic() const noexcept { return flag; }

private:
    std::atomic<bool> flag;

    static_assert (sizeof (std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);
};

} // namespace juce
