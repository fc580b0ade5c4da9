#pragma once

#include <cmath>
#include <cstdint>

namespace juce
{

/** Follows a target value one call at a time: a linear ramp of `step` per call,
    or, with rampMode 3, a second-order follower whose `step` is its velocity. */
struct ValueSmoother
{
    static constexpr int32_t secondOrderMode = 3;

    int32_t rampMode = 0;
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0001f;
    float coefficient = 0.0f;
    float damping = 0.0f;

    /** Whether the value is further than `tolerance` from its target (never for a broken one). */
    bool isFartherThan (float tolerance) const noexcept { return std::abs (target - current) > tolerance; }

    float next() noexcept
    {
        if (! std::isfinite (target))   // a broken target holds the value where it is
            return current;

        if (rampMode == secondOrderMode)
        {
            step += coefficient * (target - (current + damping * step));
            current += step;
        }
        else if (current < target)
        {
            current += step;
            if (current > target)
                current = target;
        }
        else if (current > target)
        {
            current -= step;
            if (current < target)
                current = target;
        }

        return current;
    }
};

} // namespace juce
