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

        /** The samples at position - 3, - 1, + 1 and + 3: from one run of memory where those
            do not wrap, as they seldom do. */
        struct EveryOther { float y0, y1, y2, y3; };
        EveryOther everyOtherAround (uint32_t position) const noexcept
        {
            const uint32_t first = (position - 3) & mask;
            if (first <= length - 7)
            {
                const float* const run = samples + first;
                return { run[0], run[2], run[4], run[6] };
            }
            return { (*this)[position - 3], (*this)[position - 1], (*this)[position + 1], (*this)[position + 3] };
        }
    };

    DelayLine() : samples (new float[length]()) {}

    void clear() noexcept { std::memset (samples.get(), 0, length * sizeof (float)); }
    View view() const noexcept { return { samples.get() }; }

    float& operator[] (uint32_t position) noexcept { return samples[position & mask]; }
    float operator[] (uint32_t position) const noexcept { return samples[position & mask]; }

private:
    std::unique_ptr<float[]> samples;
};
