#pragma once

#include "delay/FilterPair.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

/** Four and eight lanes of floats, and of the doubles and integers they are computed in; sixteen
    of floats and integers for a chunk's two chorus taps. */
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Double4 = double __attribute__ ((vector_size (4 * sizeof (double))));
using Int4 = int32_t __attribute__ ((vector_size (4 * sizeof (int32_t))));
using UInt4 = uint32_t __attribute__ ((vector_size (4 * sizeof (uint32_t))));
using Long4 = int64_t __attribute__ ((vector_size (4 * sizeof (int64_t))));
using Bits4 = uint64_t __attribute__ ((vector_size (4 * sizeof (uint64_t))));

using Float8 = float __attribute__ ((vector_size (8 * sizeof (float))));
using Double8 = double __attribute__ ((vector_size (8 * sizeof (double))));
using Int8 = int32_t __attribute__ ((vector_size (8 * sizeof (int32_t))));
using UInt8 = uint32_t __attribute__ ((vector_size (8 * sizeof (uint32_t))));
using Long8 = int64_t __attribute__ ((vector_size (8 * sizeof (int64_t))));
using Bits8 = uint64_t __attribute__ ((vector_size (8 * sizeof (uint64_t))));

using Float16 = float __attribute__ ((vector_size (16 * sizeof (float))));
using Int16 = int32_t __attribute__ ((vector_size (16 * sizeof (int32_t))));

namespace lanes
{
    /** The types of one lane, of four and of eight, by their floats. */
    template <typename Float> struct Of;
    template <> struct Of<float>  { static constexpr int width = 1; using Double = double;  using Int = int32_t; using Unsigned = uint32_t; using Long = int64_t; };
    template <> struct Of<Float4> { static constexpr int width = 4; using Double = Double4; using Int = Int4;    using Unsigned = UInt4;    using Long = Long4; };
    template <> struct Of<Float8> { static constexpr int width = 8; using Double = Double8; using Int = Int8;    using Unsigned = UInt8;    using Long = Long8; };

    template <typename Float> constexpr int widthOf = Of<Float>::width;
    template <typename Float> using DoubleOf = typename Of<Float>::Double;

    /** step (lanesOfFloat, first, groups) for n items in groups as wide as the maths takes
        while that many are left, then of four, then of one: each width once, its groups from
        item `first` on (none where fewer are left). lanesOfFloat's type says the width. Steps
        are lambdas marked always_inline: one left out of line would be compiled without the
        instruction set of the code that calls it. */
    template <typename Maths, typename Step>
    forcedinline void inGroups (int n, Step&& step) noexcept;

    /** convert() of lanes, one by one. */
    template <typename To, typename From, size_t... lane>
    forcedinline To convertEach (From x, std::index_sequence<lane...>) noexcept
    {
        static_assert (sizeof... (lane) * sizeof (To {}[0]) == sizeof (To), "as many lanes on both sides");
        using Element = std::remove_reference_t<decltype (std::declval<To&>()[0])>;
        return To { (Element) x[lane]... };
    }

    /** One number or lanes of them converted, as a cast converts one. Lanes widened to doubles
        are made lane by lane into a new vector: GCC makes that one instruction, where its vector
        conversion widens a register's lanes in halves and puts them together. Only widening:
        GCC 12 folds a narrowing made lane by lane and widened again into nothing, where it
        compiles for AVX-512. */
    template <typename To, typename From>
    forcedinline To convert (From x) noexcept
    {
        if constexpr (std::is_arithmetic_v<From>)
            return (To) x;
        else if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype (std::declval<To&>()[0])>>
                           && sizeof (To {}[0]) > sizeof (x[0]))
            return convertEach<To> (x, std::make_index_sequence<sizeof (From) / sizeof (x[0])>());
        else
            return __builtin_convertvector (x, To);
    }

    /** A comparison's lanes folded down to one word by a bitwise & or | (`fold`). Masks of
        eight or more lanes come only from code compiled for AVX-512, which narrows every lane
        to its low byte in one move; smaller ones are folded in halves, a few extracts in place
        of taking every word out of the register. Without AVX-512 a narrowing is taken lane by
        lane, so code that runs on every processor folds no mask of more than four lanes. */
    template <typename Mask, typename Fold>
    forcedinline uint64_t folded (Mask mask, Fold fold) noexcept
    {
        using Words2 = uint64_t __attribute__ ((vector_size (2 * sizeof (uint64_t))));
        using Bytes8 = int8_t __attribute__ ((vector_size (8)));
        using Bytes16 = int8_t __attribute__ ((vector_size (16)));
        constexpr size_t words = sizeof (Mask) / sizeof (uint64_t);
        constexpr size_t count = sizeof (Mask) / sizeof (mask[0]);
        static_assert (words == 1 || words == 2 || words == 4 || words == 8, "masks of 8 to 64 bytes");
        if constexpr (words == 1)
        {
            uint64_t word;
            std::memcpy (&word, &mask, sizeof word);
            return word;
        }
        else if constexpr (words == 2)
        {
            const auto w = (Words2) mask;
            return fold (w[0], w[1]);
        }
        else if constexpr (count >= 8)
        {
            return folded (__builtin_convertvector (mask, std::conditional_t<count == 16, Bytes16, Bytes8>), fold);
        }
        else
        {
            const auto w = (Bits4) mask;
            return folded (fold (__builtin_shufflevector (w, w, 0, 1), __builtin_shufflevector (w, w, 2, 3)), fold);
        }
    }

    /** Whether every lane of a comparison of lanes came out true. */
    template <typename Mask>
    forcedinline bool all (Mask mask) noexcept
    {
        return folded (mask, [] (auto a, auto b) __attribute__ ((always_inline)) { return a & b; }) == ~uint64_t {};
    }

    /** Whether any lane of a comparison of lanes came out true. */
    template <typename Mask>
    forcedinline bool any (Mask mask) noexcept
    {
        return folded (mask, [] (auto a, auto b) __attribute__ ((always_inline)) { return a | b; }) != 0;
    }

    /** Eight rows of eight lanes turned into eight columns: lane j of out[i] is lane i of in[j]. */
    forcedinline void transpose (const Float8 (&in)[8], Float8 (&out)[8]) noexcept
    {
        Float8 pairs[8], quads[8];
        for (int i = 0; i < 8; i += 2)
        {
            pairs[i] = __builtin_shufflevector (in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            pairs[i + 1] = __builtin_shufflevector (in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int i = 0; i < 8; i += 4)
            for (int j = 0; j < 2; ++j)
            {
                quads[i + 2 * j] = __builtin_shufflevector (pairs[i + j], pairs[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                quads[i + 2 * j + 1] = __builtin_shufflevector (pairs[i + j], pairs[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        for (int i = 0; i < 4; ++i)
        {
            out[i] = __builtin_shufflevector (quads[i], quads[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            out[i + 4] = __builtin_shufflevector (quads[i], quads[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }

    /** std::clamp on one number or on each lane, with its result for every input: a NaN stays
        NaN. */
    template <typename Lanes>
    forcedinline Lanes clamp (Lanes x, Lanes low, Lanes high) noexcept
    {
        const Lanes below = high < x ? high : x;
        return below < low ? low : below;
    }

    /** Eight frames' pairs side by side in sixteen lanes, put together in registers: a load of
        all sixteen right after the pairs were stored one by one would wait for the stores to
        reach the cache. */
    forcedinline Float16 joined (const FilterPair (&pairs)[8]) noexcept
    {
        using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
        Quad quads[4];
        for (int i = 0; i < 4; ++i)
            quads[i] = __builtin_shufflevector (pairs[2 * i], pairs[2 * i + 1], 0, 1, 2, 3);
        const Float8 low = __builtin_shufflevector (quads[0], quads[1], 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 high = __builtin_shufflevector (quads[2], quads[3], 0, 1, 2, 3, 4, 5, 6, 7);
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    /** A pair in every two of sixteen lanes, broadcast as one 64-bit word: a shuffle of the
        pair would load a whole register from where it was just stored, as above. */
    forcedinline Float16 broadcast (FilterPair pair) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &pair, sizeof bits);
        using Words = uint64_t __attribute__ ((vector_size (sizeof (Float16))));
        return (Float16) (Words {} + bits);
    }

    /** The float at p, or the lanes' floats from p on. */
    template <typename Float>
    forcedinline Float from (const float* p) noexcept
    {
        Float x;
        std::memcpy (&x, p, sizeof x);
        return x;
    }

    /** The float, or the lanes, stored from p on. */
    template <typename Float>
    forcedinline void store (float* p, Float x) noexcept { std::memcpy (p, &x, sizeof x); }

    /** a and b interleaved from p on: a[0], b[0], a[1], b[1] and so on. */
    forcedinline void storeInterleaved (float* p, float a, float b) noexcept
    {
        p[0] = a;
        p[1] = b;
    }

    forcedinline void storeInterleaved (float* p, Float4 a, Float4 b) noexcept
    {
        const Float4 both[2] { __builtin_shufflevector (a, b, 0, 4, 1, 5), __builtin_shufflevector (a, b, 2, 6, 3, 7) };
        std::memcpy (p, both, sizeof both);
    }

    forcedinline void storeInterleaved (float* p, Float8 a, Float8 b) noexcept
    {
        const Float8 both[2] { __builtin_shufflevector (a, b, 0, 8, 1, 9, 2, 10, 3, 11),
                               __builtin_shufflevector (a, b, 4, 12, 5, 13, 6, 14, 7, 15) };
        std::memcpy (p, both, sizeof both);
    }

    /** Lane i of the result is lane index[i] of a's lanes followed by b's (each index below
        twice the width): one permute of two registers where the processor has it. */
    template <typename Float, typename Int>
    forcedinline Float pick (Float a, Float b, Int index) noexcept
    {
#if defined (__GNUC__) && ! defined (__clang__)
        return __builtin_shuffle (a, b, index);
#else
        constexpr int width = (int) (sizeof (Float) / sizeof (float));
        Float picked;
        for (int i = 0; i < width; ++i)
            picked[i] = index[i] < width ? a[index[i]] : b[index[i] - width];
        return picked;
#endif
    }

    /** Lane i of the lanes, or the one float itself. */
    forcedinline float lane (float x, int) noexcept { return x; }
    template <typename Float>
    forcedinline float lane (Float x, int i) noexcept { return x[i]; }

    /** The bits of a double, or of each lane's, and back: unsigned, so that shifts wrap. */
    forcedinline uint64_t bitsOf (double x) noexcept { uint64_t b; std::memcpy (&b, &x, sizeof b); return b; }
    forcedinline Bits4 bitsOf (Double4 x) noexcept { return (Bits4) x; }
    forcedinline Bits8 bitsOf (Double8 x) noexcept { return (Bits8) x; }
    forcedinline double fromBits (uint64_t b) noexcept { double x; std::memcpy (&x, &b, sizeof x); return x; }
    forcedinline Double4 fromBits (Bits4 b) noexcept { return (Double4) b; }
    forcedinline Double8 fromBits (Bits8 b) noexcept { return (Double8) b; }
}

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
    static constexpr int width = 1;   // the most frames whose sines are taken at once (VectorMaths)

    /** sin x and cos x for the saturator's clamped input, wrapped phases and filter angles. */
    static float sine (float x) noexcept { return std::sin (x); }
    static float cosine (float x) noexcept { return std::cos (x); }
    static FilterPair sine (FilterPair x) noexcept { return FilterPair { sine (x[0]), sine (x[1]) }; }
    static void sineAndCosine (float x, float& s, float& c) noexcept
    {
        s = sine (x);
        c = cosine (x);
    }

    /** sinh x for 1 <= x <= 20 (the bell's bandwidth term). */
    static double sinh (double x) noexcept { return std::sinh (x); }

    /** e^x of the filter corners' exponents. */
    static float exp (float x) noexcept { return std::exp (x); }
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

    /** sine (x) and cosine (x) from one reduction: the cosine is the sine a quadrant on, the
        other polynomial of the same remainder. */
    static forcedinline void sineAndCosine (float x, float& s, float& c) noexcept
    {
        const uint32_t magnitude = top12 (x);
        if (magnitude < top12 (0.785398185f))
        {
            if (magnitude < top12 (0x1p-12f))
            {
                s = x;
                c = 1.0f;
                return;
            }
            s = (float) polynomial ((double) x, polynomials[0], false);
            c = (float) polynomial ((double) x, polynomials[0], true);
            return;
        }

        if (magnitude < top12 (reducedBelow))
        {
            int32_t quadrant;
            const double reduced = reduce<double> (x, quadrant);
            const double r = reduced * quadrantSigns[quadrant & 3];
            const auto& p = polynomials[(quadrant >> 1) & 1];
            const bool odd = (quadrant & 1) != 0;
            s = (float) polynomial (r, p, odd);
            c = (float) polynomial (r, p, ! odd);
            return;
        }

        s = std::sin (x);
        c = std::cos (x);
    }

    /** Both lanes' sines, the same as one at a time: in one pass where both lanes take the
        first range's polynomial alone, as the saturator's usual input does, and in one pass
        without a branch per lane anywhere else within 2 (its loud input). */
    static forcedinline FilterPair sine (FilterPair x) noexcept
    {
        const auto magnitude = (pairs::Bits) pairs::abs (x);
        if (lanes::all ((magnitude >= tinyBelow) & (magnitude < firstRangeBelow)))
            return lanes::convert<FilterPair> (polynomial (lanes::convert<DoublePair> (x), pairPolynomial, false));

        return elsewhere (x);
    }

    /** Sixteen lanes' sines within 2, each as sine() gives it: the saturator's clamped input.
        Where every lane lies below 0.75, as it mostly does, in one pass of the first range's
        polynomial alone; elsewhere in one pass of the nearest quadrants'. A NaN lane stays NaN,
        as there. */
    static forcedinline Float16 sineWithinTwo (Float16 x) noexcept
    {
        const Int16 magnitude = (Int16) x & 0x7fffffff;
        const Float8 lowHalf = __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7);
        const Float8 highHalf = __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15);
        Float8 low, high;
        if (lanes::all (magnitude < firstRangeBelow))
        {
            low = inFirstRange (lowHalf);
            high = inFirstRange (highHalf);
        }
        else
        {
            low = nearestQuadrants (lowHalf);
            high = nearestQuadrants (highHalf);
        }
        const Float16 sines = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        return magnitude < tinyBelow ? x : sines;
    }

    /** The sines and cosines of four or eight floats, each as sine() and cosine() give it. Each
        lane is reduced as one is and takes both polynomials of its remainder: the sine keeps its
        quadrant's one and the cosine the other (its quadrant is the sine's one on), each with
        the quadrant's sign put on last. The polynomials are exactly odd and even in the
        remainder, so that gives the same as the sign put on the remainder or on the
        coefficients. Faster than single ones only where the lanes' doubles fill one register
        (four with AVX, eight with AVX-512). */
    template <typename Float>
    static forcedinline void each (Float x, Float& sines, Float& cosines) noexcept
    {
        using Double = lanes::DoubleOf<Float>;
        using Int = typename lanes::Of<Float>::Int;

        const Int magnitude = top12 (x);
        if (! reducible (magnitude))
        {
            oneAtATime (x, sines, cosines);
            return;
        }

        Int quadrant;
        const Double r = reduce<Double> (x, quadrant);
        fromRemainders (x, magnitude, r, quadrant, sines, cosines);
    }

    /** The lanes' sines, or their cosines, as each() gives them. Where every lane lies in one
        quadrant, as neighbouring phases of a slow sine do, only that quadrant's polynomial is
        evaluated, with its sign for all lanes at once. */
    template <bool isCosine, typename Float>
    static forcedinline Float each (Float x) noexcept
    {
        using Double = lanes::DoubleOf<Float>;
        using Int = typename lanes::Of<Float>::Int;

        Float sines, cosines;
        const Int magnitude = top12 (x);
        if (! reducible (magnitude))
            oneAtATime (x, sines, cosines);
        else
        {
            Int quadrant;
            const Double r = reduce<Double> (x, quadrant);
            if (lanes::all (quadrant == quadrant[0]))
            {
                // The cosine is the sine a quadrant on.
                const int32_t q = quadrant[0] + (isCosine ? 1 : 0);
                const Double chosen = polynomial (r, polynomials[0], (q & 1) != 0);
                return unlessTiny<isCosine> (x, magnitude, lanes::convert<Float> (chosen * ((q & 2) != 0 ? -1.0 : 1.0)));
            }
            fromRemainders (x, magnitude, r, quadrant, sines, cosines);
        }
        return isCosine ? cosines : sines;
    }

private:
    static constexpr float reducedBelow = 120.0f;

    /** Both lanes' sines for |x| < 2, each as sine() gives it: within 2 the quadrant is -1, 0
        or 1, whose sines are -cos r, sin r and cos r of the remainder (as the single form puts
        the quadrant's sign on the remainder or on the coefficients, exactly odd and even in
        both), and the tiny lanes are their own sines. */
    static forcedinline FilterPair nearestQuadrants (FilterPair x, pairs::Bits tiny) noexcept
    {
        pairs::Bits quadrant;
        const DoublePair r = reduce<DoublePair> (x, quadrant);
        const DoublePair n = lanes::convert<DoublePair> (quadrant);
        const DoublePair odd = polynomial (r, pairPolynomial, false);
        const DoublePair even = polynomial (r, pairPolynomial, true);
        const FilterPair sines = lanes::convert<FilterPair> (n == 0.0 ? odd : even * n);
        return tiny ? x : sines;
    }

    /** Eight lanes' sines for |x| < 0.75 but the tiny ones: the first range's polynomial, as a
        pair's sine() takes it there. */
    static forcedinline Float8 inFirstRange (Float8 x) noexcept
    {
        return lanes::convert<Float8> (polynomial (lanes::convert<Double8> (x), polynomials[0], false));
    }

    /** Eight lanes' sines for |x| < 2 but the tiny ones, as nearestQuadrants() gives a pair's. */
    static forcedinline Float8 nearestQuadrants (Float8 x) noexcept
    {
        Int8 quadrant;
        const Double8 r = reduce<Double8> (x, quadrant);
        const Double8 n = lanes::convert<Double8> (quadrant);
        const Double8 odd = polynomial (r, polynomials[0], false);
        const Double8 even = polynomial (r, polynomials[0], true);
        return lanes::convert<Float8> (n == 0.0 ? odd : even * n);
    }

    /** Whether every lane of top12() magnitudes is reduced inline (below 120). */
    template <typename Int>
    static forcedinline bool reducible (Int magnitude) noexcept { return lanes::all (magnitude < (int32_t) top12 (reducedBelow)); }

    /** each() for lanes beyond the inline reduction's range (or infinite, or NaN): one at a time. */
    template <typename Float>
    static forcedinline void oneAtATime (Float x, Float& sines, Float& cosines) noexcept
    {
        for (int i = 0; i < lanes::widthOf<Float>; ++i)
        {
            float s, c;
            sineAndCosine (x[i], s, c);
            sines[i] = s;
            cosines[i] = c;
        }
    }

    /** each() from the lanes' remainders r and quadrants, lane by lane. Below 0.75 the nearest
        multiple is 0 and the remainder x itself, as the single form takes it; only the tiny
        inputs are answered apart, as there. */
    template <typename Float, typename Int, typename Double>
    static forcedinline void fromRemainders (Float x, Int magnitude, Double r, Int quadrant, Float& sines, Float& cosines) noexcept
    {
        using Long = typename lanes::Of<Float>::Long;
        const Long n = lanes::convert<Long> (quadrant);
        const Double odd = polynomial (r, polynomials[0], false);
        const Double even = polynomial (r, polynomials[0], true);
        const auto inQuadrant = [&] (Long q)
        {
            const Double chosen = (q & 1) != 0 ? even : odd;
            const Double sign = (q & 2) != 0 ? Double {} - 1.0 : Double {} + 1.0;
            return lanes::convert<Float> (chosen * sign);
        };
        sines = unlessTiny<false> (x, magnitude, inQuadrant (n));
        cosines = unlessTiny<true> (x, magnitude, inQuadrant (n + 1));
    }

    /** The lanes' values, but for the tiny ones: their sine is x and their cosine 1. */
    template <bool isCosine, typename Float, typename Int>
    static forcedinline Float unlessTiny (Float x, Int magnitude, Float value) noexcept
    {
        const auto tiny = magnitude < (int32_t) top12 (0x1p-12f);
        return tiny ? (isCosine ? Float {} + 1.0f : x) : value;
    }

    /** The pair's rarer cases, out of line so that loops over pairs stay small. */
    [[gnu::noinline]] static FilterPair elsewhere (FilterPair x) noexcept
    {
        const auto magnitude = (pairs::Bits) pairs::abs (x);
        if (lanes::all (magnitude < twoBits))
            return nearestQuadrants (x, magnitude < tinyBelow);
        return FilterPair { sine (x[0]), sine (x[1]) };
    }

    // The bits of 0x1p-12, 0.75 and 2 as integers: 0x1p-12 <= |x| < 0.75 are the floats whose
    // top12() lies in the first range, and below 2 (NaN never is) the quadrant is -1, 0 or 1.
    static constexpr int32_t tinyBelow = 0x39800000, firstRangeBelow = 0x3f400000, twoBits = 0x40000000;

    /** One of sineAndCosine()'s two: the other's polynomial is never evaluated. */
    template <bool isCosine>
    static forcedinline float sineOrCosine (float x) noexcept
    {
        float s, c;
        sineAndCosine (x, s, c);
        return isCosine ? c : s;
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

    template <typename Float>
    static forcedinline auto top12 (Float x) noexcept
    {
        using Int = typename lanes::Of<Float>::Int;
        return ((Int) x >> 20) & 0x7ff;
    }

    /** x - n pi/2 with one rounding, for the nearest quadrant n (of one float or of lanes). */
    template <typename Double, typename Float, typename Int>
    static forcedinline Double reduce (Float x, Int& quadrant) noexcept
    {
        const Double scaled = lanes::convert<Double> (x) * twoOverPiScaled;
        quadrant = (lanes::convert<Int> (scaled) + 0x800000) >> 24;
        const Double n = lanes::convert<Double> (quadrant);
        return (lanes::convert<Double> (x) - n * halfPiHead) - n * halfPiTail;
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

/** e^x in double precision, for 1 <= x <= 64 (one double or lanes of them): 2^k exactly for the
    nearest k to x / ln 2, times e^r from its Taylor series. Branch-free and written once for one
    double and for lanes of them, so that lanes side by side give what one at a time gives. */
class InlineExponential
{
public:
    /** To r^13, whose next term is below 1e-17 for |r| <= ln 2 / 2. */
    template <typename Double>
    static forcedinline Double of (Double x) noexcept
    {
        Double scale;
        const Double r = reduced (x, scale);

        const auto& c = taylor;
        const Double r2 = r * r;
        const Double r4 = r2 * r2;
        const Double high = (c[8] + c[9] * r) + (c[10] + c[11] * r) * r2;
        const Double series = toR9 (r, r2, r4) + high * (r4 * r4);
        return (1.0 + (r + r2 * series)) * scale;
    }

    /** To r^9: within 2^-36 of e^x, where a float's rounding is all that is asked of it. */
    template <typename Double>
    static forcedinline Double roughly (Double x) noexcept
    {
        Double scale;
        const Double r = reduced (x, scale);
        const Double r2 = r * r;
        return (1.0 + (r + r2 * toR9 (r, r2, r2 * r2))) * scale;
    }

private:
    /** The series past r to r^9, over r^2, in Estrin's scheme: short chains instead of one long one. */
    template <typename Double>
    static forcedinline Double toR9 (Double r, Double r2, Double r4) noexcept
    {
        const auto& c = taylor;
        const Double low = (c[0] + c[1] * r) + (c[2] + c[3] * r) * r2;
        const Double middle = (c[4] + c[5] * r) + (c[6] + c[7] * r) * r2;
        return low + middle * r4;
    }

    /** r = x - k ln 2 for the nearest k, and 2^k. */
    template <typename Double>
    static forcedinline Double reduced (Double x, Double& scale) noexcept
    {
        const Double shifted = x * inverseLn2 + shifter;
        const Double k = shifted - shifter;
        scale = lanes::fromBits ((lanes::bitsOf (shifted) << 52) + oneBits);
        return (x - k * ln2Head) - k * ln2Tail;
    }

    static constexpr double inverseLn2 = 0x1.71547652b82fep+0;
    // ln 2 as a head with its low bits clear, so that k times it is exact, and the rest.
    static constexpr double ln2Head = 0x1.62e42fee00000p-1;
    static constexpr double ln2Tail = 0x1.a39ef35793c76p-33;
    // Adding it rounds to an integer, which then sits in the low bits.
    static constexpr double shifter = 0x1.8p52;
    static constexpr uint64_t oneBits = uint64_t { 0x3ff } << 52;

    // 1 / n! for n = 2 .. 13.
    static constexpr double taylor[12] =
    {
        0x1.0000000000000p-1, 0x1.5555555555555p-3, 0x1.5555555555555p-5, 0x1.1111111111111p-7,
        0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19,
        0x1.27e4fb7789f5cp-22, 0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33
    };
};

/** sinh x for the bell's bandwidth term as (e^x - e^-x) / 2, e^x inline. Within two ulps of the
    library's sinh for 1 <= x <= 64; elsewhere the library answers. */
class InlineSinh
{
public:
    static forcedinline double sinh (double x) noexcept
    {
        return x >= lowest && x <= highest ? inRange (x) : std::sinh (x);
    }

    static forcedinline Double4 sinh (Double4 x) noexcept { return each (x); }
    static forcedinline Double8 sinh (Double8 x) noexcept { return each (x); }

private:
    static constexpr double lowest = 1.0, highest = 64.0;
    static constexpr uint64_t lowestBits = __builtin_bit_cast (uint64_t, lowest), highestBits = __builtin_bit_cast (uint64_t, highest);

    template <typename Double>
    static forcedinline Double each (Double x) noexcept
    {
        // lowest <= x <= highest as one unsigned comparison of the bits (negative lanes and NaN
        // come out far above): two comparisons joined would be taken apart lane by lane.
        if (lanes::all (lanes::bitsOf (x) - lowestBits <= highestBits - lowestBits))
            return inRange (x);

        for (size_t i = 0; i < sizeof (Double) / sizeof (double); ++i)
            x[i] = sinh (x[i]);
        return x;
    }

    template <typename Double>
    static forcedinline Double inRange (Double x) noexcept
    {
        const Double e = InlineExponential::of (x);
        return 0.5 * (e - 1.0 / e);
    }
};

/** e^x of four or eight floats for 1 <= x <= 16 (the filter corners' exponents), each as the C
    library's expf gives it: e^x in double precision rounded to float once. The library is within
    0.502 ulp of e^x, so wherever e^x lies farther than 1/256 ulp from a tie between two floats
    both round to the same float; the lanes nearer a tie, and all lanes where one lies outside the
    range, are the library's. */
class InlineExp
{
public:
    template <typename Float>
    static forcedinline Float each (Float x) noexcept
    {
        using Double = lanes::DoubleOf<Float>;
        using Bits = typename lanes::Of<Float>::Unsigned;

        if (! lanes::all ((Bits) x - oneBits <= sixteenBits - oneBits))   // as InlineSinh's range test
            return oneAtATime (x);

        const Double e = InlineExponential::roughly (lanes::convert<Double> (x));
        Float rounded = lanes::convert<Float> (e);

        // The ties around the float e rounded to lie half the floats' spacing from it: half an
        // ulp, or below a power of two a quarter, taken on both sides there (a few more lanes
        // for the library, and one comparison: GCC takes masks combined apart lane by lane).
        const Double back = lanes::convert<Double> (rounded);
        const auto backBits = lanes::bitsOf (back);
        const auto power = backBits & exponentBits;
        const auto powerOfTwo = (decltype (backBits)) ((backBits & mantissaBits) == 0);
        const Double spacing = lanes::fromBits (power - (powerOfTwo & exponentStep)) * 0x1p-23;
        const Double off = lanes::fromBits (lanes::bitsOf (e - back) & ~signBit);
        const auto nearTie = spacing * 0.5 - off < lanes::fromBits (power) * 0x1p-31;   // 1/256 ulp
        if (lanes::any (nearTie))
            for (int i = 0; i < lanes::widthOf<Float>; ++i)
                if (nearTie[i])
                    rounded[i] = std::exp (x[i]);
        return rounded;
    }

private:
    static constexpr uint32_t oneBits = 0x3f800000, sixteenBits = 0x41800000;   // 1.0f and 16.0f
    static constexpr uint64_t signBit = uint64_t { 1 } << 63;
    static constexpr uint64_t exponentBits = uint64_t { 0x7ff } << 52;
    static constexpr uint64_t mantissaBits = (uint64_t { 1 } << 52) - 1;
    static constexpr uint64_t exponentStep = uint64_t { 1 } << 52;

    template <typename Float>
    static forcedinline Float oneAtATime (Float x) noexcept
    {
        for (int i = 0; i < lanes::widthOf<Float>; ++i)
            x[i] = std::exp (x[i]);
        return x;
    }
};

struct FastMaths : ExactMaths
{
    static forcedinline float sine (float x) noexcept { return InlineSineCosine::sine (x); }
    static forcedinline FilterPair sine (FilterPair x) noexcept { return InlineSineCosine::sine (x); }
    static forcedinline float cosine (float x) noexcept { return InlineSineCosine::cosine (x); }
    static forcedinline void sineAndCosine (float x, float& s, float& c) noexcept { InlineSineCosine::sineAndCosine (x, s, c); }

    static forcedinline double sinh (double x) noexcept { return InlineSinh::sinh (x); }
};

/** FastMaths that also takes the sines and the EQ designs of laneCount frames at once, and of
    four where fewer are left. The engine runs it only on processors whose registers hold that
    many doubles, compiled for them: four with AVX2 (WideMaths), eight with AVX-512
    (WidestMaths). Every lane gives what FastMaths gives for it alone, bit for bit. */
template <int laneCount>
struct VectorMaths : FastMaths
{
    static constexpr int width = laneCount;

    using FastMaths::sine;
    using FastMaths::cosine;
    using FastMaths::sineAndCosine;
    using FastMaths::sinh;
    using FastMaths::exp;

    static forcedinline Float4 sine (Float4 x) noexcept { return InlineSineCosine::each<false> (x); }
    static forcedinline Float8 sine (Float8 x) noexcept { return InlineSineCosine::each<false> (x); }
    static forcedinline Float4 cosine (Float4 x) noexcept { return InlineSineCosine::each<true> (x); }
    static forcedinline Float8 cosine (Float8 x) noexcept { return InlineSineCosine::each<true> (x); }
    static forcedinline void sineAndCosine (Float4 x, Float4& s, Float4& c) noexcept { InlineSineCosine::each (x, s, c); }
    static forcedinline void sineAndCosine (Float8 x, Float8& s, Float8& c) noexcept { InlineSineCosine::each (x, s, c); }
    static forcedinline Float16 sineWithinTwo (Float16 x) noexcept { return InlineSineCosine::sineWithinTwo (x); }
    static forcedinline Double4 sinh (Double4 x) noexcept { return InlineSinh::sinh (x); }
    static forcedinline Double8 sinh (Double8 x) noexcept { return InlineSinh::sinh (x); }
    static forcedinline Float4 exp (Float4 x) noexcept { return InlineExp::each (x); }
    static forcedinline Float8 exp (Float8 x) noexcept { return InlineExp::each (x); }
};

using WideMaths = VectorMaths<4>;
using WidestMaths = VectorMaths<8>;

/** Whether the wide maths get functions of their own, compiled for AVX2 or AVX-512. Only on
    x86-64: a 32-bit build passes small vectors in MMX registers from such a function and on the
    stack from the rest, so calls between the two would not agree. It runs the narrow maths. */
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr bool wideMathsCompiled = true;
#else
inline constexpr bool wideMathsCompiled = false;
#endif

/** Whether this processor runs the widest maths: it has AVX-512's foundation and its 256-bit,
    doubleword and quadword, and byte and word forms. */
inline bool runsWidestMaths() noexcept
{
    if constexpr (! wideMathsCompiled)
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512bw");
}

/** Whether it runs the wide maths: it has AVX2. */
inline bool runsWideMaths() noexcept
{
    if constexpr (! wideMathsCompiled)
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

template <typename Maths, typename Step>
forcedinline void lanes::inGroups (int n, Step&& step) noexcept
{
    int done = 0;
    const auto inGroupsOf = [&] (auto lanesOfFloat) __attribute__ ((always_inline))
    {
        constexpr int width = widthOf<decltype (lanesOfFloat)>;
        const int groups = (n - done) / width;
        step (lanesOfFloat, done, groups);
        done += groups * width;
    };
    if constexpr (Maths::width >= 8)
        inGroupsOf (Float8 {});
    if constexpr (Maths::width >= 4)
        inGroupsOf (Float4 {});
    inGroupsOf (float {});
}
