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
        else
            current = linearStep (current, target, step);

        return current;
    }

    /** The linear ramp's step: up by `step` and not past the target, or down, or staying where
        it is (for one value, or lanes of values side by side). */
    template <typename Float>
    static Float linearStep (Float current, Float target, Float step) noexcept
    {
        const Float up = current + step, down = current - step;
        const Float rising = target < up ? target : up;
        const Float falling = down < target ? target : down;
        return current < target ? rising : (current > target ? falling : current);
    }
};

} // namespace juce
