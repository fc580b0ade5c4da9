#pragma once

#include "delay/FilterPair.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** Four lanes of floats, and of the doubles and integers they are computed in. */
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Double4 = double __attribute__ ((vector_size (4 * sizeof (double))));
using Int4 = int32_t __attribute__ ((vector_size (4 * sizeof (int32_t))));
using Long4 = int64_t __attribute__ ((vector_size (4 * sizeof (int64_t))));

/** The four floats from p on. */
forcedinline Float4 fourFrom (const float* p) noexcept { return Float4 { p[0], p[1], p[2], p[3] }; }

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
    static constexpr bool wide = false;   // sines of four frames at once (WideMaths)

    /** sin x and cos x for the saturator's clamped input, wrapped phases and filter angles. */
    static float sine (float x) noexcept { return std::sin (x); }
    static float cosine (float x) noexcept { return std::cos (x); }
    static FilterPair sine (FilterPair x) noexcept { return FilterPair { sine (x[0]), sine (x[1]) }; }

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

    /** Both lanes' sines, the same as one at a time: in one pass where both lanes take the
        first range's polynomial alone, as the saturator's usual input does. */
    static forcedinline FilterPair sine (FilterPair x) noexcept
    {
        // 0x1p-12 <= |x| < 0.75: the floats whose top12() lies in that range.
        constexpr int32_t lowest = 0x39800000, highest = 0x3f400000;
        const auto magnitude = (pairs::Bits) pairs::abs (x);
        if (allLanes ((magnitude >= lowest) & (magnitude < highest)))
            return __builtin_convertvector (polynomial (__builtin_convertvector (x, DoublePair), pairPolynomial, false),
                                            FilterPair);

        return laneByLane (x);
    }

    /** Four sines, or cosines, each as sine() or cosine() gives it. Each lane is reduced as
        one is, takes both polynomials of its remainder and keeps its quadrant's one (a
        cosine's quadrant is the sine's one on), with the quadrant's sign put on last: the
        polynomials are exactly odd and even in the remainder, so that gives the same as the
        sign put on the remainder or on the coefficients. Faster than four single ones only
        where four doubles fill one register (AVX). */
    template <bool isCosine>
    static forcedinline Float4 four (Float4 x) noexcept
    {
        const Int4 magnitude = top12 (x);
        if (! allLanes (magnitude < (int32_t) top12 (reducedBelow)))
            return Float4 { sineOrCosine<isCosine> (x[0]), sineOrCosine<isCosine> (x[1]),
                            sineOrCosine<isCosine> (x[2]), sineOrCosine<isCosine> (x[3]) };

        // Below 0.75 the nearest multiple is 0 and the remainder x itself, as the single
        // form takes it; only the tiny inputs are answered apart, as there.
        Int4 quadrant;
        const Double4 r = reduce<Double4> (x, quadrant);
        const Long4 n = __builtin_convertvector (isCosine ? quadrant + 1 : quadrant, Long4);
        const Double4 odd = polynomial (r, polynomials[0], false);
        const Double4 even = polynomial (r, polynomials[0], true);
        const Double4 chosen = (n & 1) != 0 ? even : odd;
        const Double4 sign = (n & 2) != 0 ? Double4 {} - 1.0 : Double4 {} + 1.0;
        const Float4 result = __builtin_convertvector (chosen * sign, Float4);

        const Float4 tiny = isCosine ? Float4 {} + 1.0f : x;
        return magnitude < (int32_t) top12 (0x1p-12f) ? tiny : result;
    }

private:
    static constexpr float reducedBelow = 120.0f;

    /** The pair's rarer case, out of line so that loops over pairs stay small. */
    [[gnu::noinline]] static FilterPair laneByLane (FilterPair x) noexcept { return FilterPair { sine (x[0]), sine (x[1]) }; }

    /** The cosine is the sine a quadrant on: the other polynomial of the same remainder. */
    template <bool isCosine>
    static forcedinline float sineOrCosine (float x) noexcept
    {
        const uint32_t magnitude = top12 (x);
        if (magnitude < top12 (0.785398185f))
        {
            if (magnitude < top12 (0x1p-12f))
                return isCosine ? 1.0f : x;
            return (float) polynomial ((double) x, polynomials[0], isCosine);
        }

        if (magnitude < top12 (reducedBelow))
        {
            int32_t quadrant;
            const double r = reduce<double> (x, quadrant);
            return (float) polynomial (r * quadrantSigns[quadrant & 3], polynomials[(quadrant >> 1) & 1],
                                       ((quadrant & 1) != 0) != isCosine);
        }

        return isCosine ? std::cos (x) : std::sin (x);
    }

    /** Coefficients of cos (c0..c4) and sin (s1..s3) on [-pi/4, pi/4]; the second set
        gives -cos, for the quadrants where the cosine changes sign. */
    template <typename Double>
    struct Coefficients { Double c0, c1, c2, c3, c4, s1, s2, s3; };
    using Polynomial = Coefficients<double>;

    static constexpr Polynomial polynomials[2] =
    {
        {  1.0, -0x1.ffffffd0c621cp-2,  0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10,  0x1.99343027bf8c3p-16,
          -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 },
        { -1.0,  0x1.ffffffd0c621cp-2, -0x1.55553e1068f19p-5,  0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16,
          -0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13 }
    };

    // The first set in both lanes, for the pair form.
    using DoublePair = double __attribute__ ((vector_size (2 * sizeof (double))));
    static constexpr Coefficients<DoublePair> pairPolynomial
    {
        { polynomials[0].c0, polynomials[0].c0 }, { polynomials[0].c1, polynomials[0].c1 },
        { polynomials[0].c2, polynomials[0].c2 }, { polynomials[0].c3, polynomials[0].c3 },
        { polynomials[0].c4, polynomials[0].c4 }, { polynomials[0].s1, polynomials[0].s1 },
        { polynomials[0].s2, polynomials[0].s2 }, { polynomials[0].s3, polynomials[0].s3 }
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

    static forcedinline Int4 top12 (Float4 x) noexcept { return ((Int4) x >> 20) & 0x7ff; }

    /** Whether every lane of a comparison of lanes came out true. */
    template <typename Mask>
    static forcedinline bool allLanes (Mask mask) noexcept
    {
        uint64_t words[sizeof (Mask) / sizeof (uint64_t)];
        std::memcpy (words, &mask, sizeof words);
        uint64_t all = ~uint64_t {};
        for (const uint64_t word : words)
            all &= word;
        return all == ~uint64_t {};
    }

    /** One number or lanes of them converted, as a cast converts one. */
    template <typename To, typename From>
    static forcedinline To convert (From x) noexcept
    {
        if constexpr (std::is_arithmetic_v<From>)
            return (To) x;
        else
            return __builtin_convertvector (x, To);
    }

    /** x - n pi/2 with one rounding, for the nearest quadrant n (of one float or four). */
    template <typename Double, typename Float, typename Int>
    static forcedinline Double reduce (Float x, Int& quadrant) noexcept
    {
        const Double scaled = convert<Double> (x) * twoOverPiScaled;
        quadrant = (convert<Int> (scaled) + 0x800000) >> 24;
        const Double n = convert<Double> (quadrant);
        return (convert<Double> (x) - n * halfPiHead) - n * halfPiTail;
    }

    /** The sine polynomial of r, or the cosine one when `even`, before its one rounding to
        float (r is a double or lanes of them). */
    template <typename Double, typename Coefficient>
    static forcedinline Double polynomial (Double r, const Coefficients<Coefficient>& p, bool even) noexcept
    {
        const Double r2 = r * r;
        if (! even)
        {
            const Double r3 = r * r2;
            const Double high = p.s2 + r2 * p.s3;
            const Double r7 = r3 * r2;
            const Double low = r + r3 * p.s1;
            return low + r7 * high;
        }

        const Double r4 = r2 * r2;
        const Double high = p.c3 + r2 * p.c4;
        const Double low = p.c0 + r2 * p.c1;
        const Double r6 = r4 * r2;
        const Double middle = low + r4 * p.c2;
        return middle + r6 * high;
    }
};

struct FastMaths : ExactMaths
{
    static forcedinline float sine (float x) noexcept { return InlineSineCosine::sine (x); }
    static forcedinline FilterPair sine (FilterPair x) noexcept { return InlineSineCosine::sine (x); }
    static forcedinline float cosine (float x) noexcept { return InlineSineCosine::cosine (x); }

    /** (e^x - e^-x) / 2 from one exponential: for x >= 1 nothing cancels, and it is within
        two ulps of the library's sinh at a third of the cost. */
    static double sinh (double x) noexcept
    {
        const double e = std::exp (x);
        return 0.5 * (e - 1.0 / e);
    }
};

/** FastMaths that also takes the sines of four frames at once. The engine runs it only on
    processors with AVX2, compiled for them: four doubles fill one register there. */
struct WideMaths : FastMaths
{
    static constexpr bool wide = true;

    using FastMaths::sine;
    using FastMaths::cosine;
    static forcedinline Float4 sine (Float4 x) noexcept { return InlineSineCosine::four<false> (x); }
    static forcedinline Float4 cosine (Float4 x) noexcept { return InlineSineCosine::four<true> (x); }
};
