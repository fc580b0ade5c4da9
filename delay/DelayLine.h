#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

/** A ring buffer of 2^20 samples; every position wraps with a mask. */
class DelayLine
{
public:
    static constexpr uint32_t length = 1u << 20;
    static constexpr uint32_t mask = length - 1;

    /** The longest delay a read can give: the slot about to be overwritten. */
    static constexpr float longestDelay = (float) length;

    /** The samples without their ownership: what a frame reads and writes. */
    struct View
    {
        float* samples = nullptr;
        float& operator[] (uint32_t position) const noexcept { return samples[position & mask]; }
    };

    DelayLine() : samples (new float[length]()) {}

    void clear() noexcept { std::memset (samples.get(), 0, length * sizeof (float)); }
    View view() const noexcept { return { samples.get() }; }

    float& operator[] (uint32_t position) noexcept { return samples[position & mask]; }
    float operator[] (uint32_t position) const noexcept { return samples[position & mask]; }

private:
    std::unique_ptr<float[]> samples;
};
