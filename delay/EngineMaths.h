#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>

/** The library functions in the engine's formulas, as two interchangeable policies.
    The engine and its stages take the policy as a template argument: the plug-in runs
    FastMaths, and ExactMaths is the reference the tests compare it with.

    Where a function may change is decided by the loop, not by the function: with the EQ
    boosted inside the feedback, a one-ulp difference in a float sine (as a faithful
    polynomial gives in about one call in 150 against the C library) grows past 3e-5 within
    ten seconds, and a chorus read point moved by one ulp can cross a whole sample. So the
    fast float sine and cosine are not approximations: they give the C library's results
    bit for bit, inline, from the same double-precision reduction and polynomials. */
struct ExactMaths
{
    /** sin x and cos x for the saturator's clamped input, wrapped phases and filter angles. */
    static float sine (float x) noexcept { return std::sin (x); }
    static float cosine (float x) noexcept { return std::cos (x); }

    /** sinh x for 1 <= x <= 20 (the bell's bandwidth term). */
    static double sinh (double x) noexcept { return std::sinh (x); }
};

/** Single-precision sine and cosine computed in double precision: |x| is reduced by the
    nearest multiple n of pi/2 and a degree-7 odd or degree-8 even polynomial of the
    remainder is rounded to float once. For |x| < 120 this is the C library's own method
    and gives its results bit for bit (checked over every float in that range by the
    tests), with the reduction done exactly as one fused multiply-add would do it.
    Beyond 120, and for infinities and NaN, the library is called. */
class InlineSineCosine
{
public:
    static forcedinline float sine (float x) noexcept { return sineOrCosine<false> (x); }
    static forcedinline float cosine (float x) noexcept { return sineOrCosine<true> (x); }

private:
    static constexpr float reducedBelow = 120.0f;

    /** The cosine is the sine a quadrant on: the other polynomial of the same remainder. */
    template <bool isCosine>
    static forcedinline float sineOrCosine (float x) noexcept
    {
        const uint32_t magnitude = top12 (x);
        if (magnitude < top12 (0.785398185f))
        {
            if (magnitude < top12 (0x1p-12f))
                return isCosine ? 1.0f : x;
            return polynomial ((double) x, polynomials[0], isCosine);
        }

        if (magnitude < top12 (reducedBelow))
        {
            int quadrant;
            const double r = reduce (x, quadrant);
            return polynomial (r * quadrantSigns[quadrant & 3], polynomials[(quadrant >> 1) & 1],
                               ((quadrant & 1) != 0) != isCosine);
        }

        return isCosine ? std::cos (x) : std::sin (x);
    }

    /** Coefficients of cos (c0..c4) and sin (s1..s3) on [-pi/4, pi/4]; the second set
        gives -cos, for the quadrants where the cosine changes sign. */
    struct Polynomial { double c0, c1, c2, c3, c4, s1, s2, s3; };

    static constexpr Polynomial polynomials[2] =
    {
        {  1.0, -0x1.ffffffd0c621cp-2,  0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10,  0x1.99343027bf8c3p-16,
          -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 },
        { -1.0,  0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5,  0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16,
          -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 }
    };

    static constexpr double quadrantSigns[4] = { 1.0, -1.0, -1.0, 1.0 };

    // 2/pi scaled by 2^24, so that the quadrant rounds through an integer conversion.
    static constexpr double twoOverPiScaled = 0x1.45f306dc9c883p+23;

    // pi/2 as a 26-bit head and the rest: the head times a quadrant below 2^7 is exact.
    static constexpr double halfPiHead = 0x1.921fb58p+0;
    static constexpr double halfPiTail = -0x1.dde974p-27;

    /** Sign dropped, the exponent and three leading mantissa bits: the ranges are told apart
        on these alone. */
    static uint32_t top12 (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return (bits >> 20) & 0x7ff;
    }

    /** x - n pi/2 with one rounding, for the nearest quadrant n. */
    static forcedinline double reduce (float x, int& quadrant) noexcept
    {
        const double scaled = (double) x * twoOverPiScaled;
        quadrant = ((int32_t) scaled + 0x800000) >> 24;
        const double n = (double) quadrant;
        return ((double) x - n * halfPiHead) - n * halfPiTail;
    }

    /** The sine polynomial of r, or the cosine one when `even`, rounded to float. */
    static forcedinline float polynomial (double r, const Polynomial& p, bool even) noexcept
    {
        const double r2 = r * r;
        if (! even)
        {
            const double r3 = r * r2;
            const double high = p.s2 + r2 * p.s3;
            const double r7 = r3 * r2;
            const double low = r + r3 * p.s1;
            return (float) (low + r7 * high);
        }

        const double r4 = r2 * r2;
        const double high = p.c3 + r2 * p.c4;
        const double low = p.c0 + r2 * p.c1;
        const double r6 = r4 * r2;
        const double middle = low + r4 * p.c2;
        return (float) (middle + r6 * high);
    }
};

struct FastMaths : ExactMaths
{
    static forcedinline float sine (float x) noexcept { return InlineSineCosine::sine (x); }
    static forcedinline float cosine (float x) noexcept { return InlineSineCosine::cosine (x); }

    /** (e^x - e^-x) / 2 from one exponential: for x >= 1 nothing cancels, and it is within
        two ulps of the library's sinh at a third of the cost. */
    static double sinh (double x) noexcept
    {
        const double e = std::exp (x);
        return 0.5 * (e - 1.0 / e);
    }
};
