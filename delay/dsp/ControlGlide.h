#pragma once

#include <array>
#include <cstddef>

/** The controls that a frame applies at once: the send, blend, width and loop gains, the
    chorus amount, the compressor threshold and the EQ boost. A changed value is not taken
    at once, which would step the output at the block where automation or a load changed
    it: every control glides in a straight line from where the frames had it to its new
    value over a fixed number of frames, the last of them taking the new value exactly.

    The frames of a batch read their values ahead (lookAhead); once they have run, the
    glide moves on by them (advance). */
struct ControlGlide
{
    enum Control { inputGain, wetGain, dryGain, feedbackGain, width, chorusAmount, compThreshold, eqBoost, count };
    using Values = std::array<float, count>;

    static constexpr double seconds = 0.005;

    /** The glide's length at the rate fs: 5 ms, at least one frame. */
    static int framesAt (double fs) noexcept
    {
        const double frames = fs * seconds + 0.5;
        return frames >= 1.0 ? (int) frames : 1;
    }

    Values current {};   // what the last frame took
    Values target {};
    Values step {};
    Values from {};      // where the glide in progress started
    int remaining = 0;   // frames until it ends

    bool running() const noexcept { return remaining > 0; }

    /** Whether the glide in progress changes this control. */
    bool moves (Control c) const noexcept { return running() && from[c] != target[c]; }

    /** The values, taken at once. */
    void jumpTo (const Values& to) noexcept
    {
        current = target = from = to;
        step = {};
        remaining = 0;
    }

    /** A glide from where the frames are to new values; values already aimed at change nothing. */
    void glideTo (const Values& to, int frames) noexcept
    {
        if (to == target)
            return;
        from = current;
        target = to;
        remaining = frames;
        for (size_t c = 0; c < count; ++c)
            step[c] = (target[c] - current[c]) / (float) frames;
    }

    /** The values of the next n frames (n <= remaining), a row for each control. */
    template <size_t length>
    void lookAhead (float (&rows)[count][length], int n) const noexcept
    {
        for (size_t c = 0; c < count; ++c)
        {
            float value = current[c];
            for (int k = 0; k < n; ++k)
            {
                value = k + 1 == remaining ? target[c] : value + step[c];
                rows[c][k] = value;
            }
        }
    }

    /** On by n frames whose values lookAhead() gave. */
    template <size_t length>
    void advance (const float (&rows)[count][length], int n) noexcept
    {
        for (size_t c = 0; c < count; ++c)
            current[c] = rows[c][n - 1];
        remaining -= n;
    }
};
