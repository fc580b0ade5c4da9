#pragma once

#include <cmath>

/** The library functions in the engine's formulas, as two interchangeable policies.
    The engine and its stages take the policy as a template argument: the plug-in runs
    FastMaths, and ExactMaths is the reference the tests compare it with.

    Where a function may change is decided by the loop, not by the function: with the EQ
    boosted inside the feedback, a one-ulp difference in a float sine (as a faithful
    polynomial gives in about one call in 150 against the C library) grows past 3e-5 within
    ten seconds, and a chorus read point moved by one ulp can cross a whole sample. So the
    float sines and cosines stay the library's in both policies (here they cost about
    nine cycles), and only the double-precision sinh of the bell's bandwidth, whose float
    coefficients do not notice its last bits, takes a cheaper form. */
struct ExactMaths
{
    /** sin x and cos x for the saturator's clamped input, wrapped phases and filter angles. */
    static float sine (float x) noexcept { return std::sin (x); }
    static float cosine (float x) noexcept { return std::cos (x); }

    /** sinh x for 1 <= x <= 20 (the bell's bandwidth term). */
    static double sinh (double x) noexcept { return std::sinh (x); }
};

struct FastMaths : ExactMaths
{
    /** (e^x - e^-x) / 2 from one exponential: for x >= 1 nothing cancels, and it is within
        two ulps of the library's sinh at a third of the cost. */
    static double sinh (double x) noexcept
    {
        const double e = std::exp (x);
        return 0.5 * (e - 1.0 / e);
    }
};
