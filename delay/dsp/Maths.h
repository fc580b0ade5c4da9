#pragma once

// The engine's maths, each function once, over one number or a batch of lanes (Batch.h).
// None calls the C library, so that the sound is the same on every platform: every lane
// takes the same additions, multiplications and divisions in the same order. Multiply-adds
// stay unfused (the build's -ffp-contract=off); the rounding mode is the default one.
//
//   sine, cosine   float in, float out; for |x| < 120 the C library's own method and results
//                  (glibc's sinf and cosf, bit for bit); beyond, the same reduction, which
//                  loses its exactness past about 6e6; NaN and infinities give NaN.
//   sineOfPhase, cosineOfPhase, sineAndCosineOfPhase   the same numbers for 0 <= x < 64, by a
//                  shorter reduction.
//   exp            float: e^x correctly rounded (the exact value rounded to the nearest float),
//                  for -87 <= x <= 88; double: e^x within 3 ulps, for |x| <= 700.
//   pow10          float: 10^y correctly rounded, for -37 <= y <= 38.
//   sinh           double: within 2 ulps of sinh x for 1 <= x <= 64 (the EQ's bandwidth term).

#include "delay/dsp/Batch.h"

namespace dsp
{
    namespace detail
    {
        /** x rounded towards zero (exact: the nearest whole number by adding and taking away
            2^52, a step back where that went past), for |x| < 2^52; beyond, x itself. */
        template <typename D> DSP_INLINE D truncated (D x) noexcept
        {
            const D big = splat<D> (0x1p52);
            const D magnitude = abs (x);
            D whole = (magnitude + big) - big;
            whole = select (whole > magnitude, whole - 1.0, whole);
            return select (magnitude < big, select (x < 0.0, -whole, whole), x);
        }

        /** x rounded towards minus infinity (exact, as truncated()), for |x| < 2^52. */
        template <typename D> DSP_INLINE D floored (D x) noexcept
        {
            const D whole = truncated (x);
            return select (whole > x, whole - 1.0, whole);
        }

        //======================================================================
        // Sine and cosine: x reduced by the nearest multiple n of pi/2, a polynomial of the
        // remainder in double precision, rounded to float once.

        // 2/pi scaled by 2^24: the quadrant then rounds by truncating and shifting.
        constexpr double twoOverPiScaled = 0x1.45f306dc9c883p+23;
        // pi/2 as a 26-bit head and the rest: the head times a quadrant below 2^26 is exact.
        constexpr double halfPiHead = 0x1.921fb58p+0;
        constexpr double halfPiTail = -0x1.dde974p-27;

        // cos on [-pi/4, pi/4] to r^8 (c0 .. c4) and sin to r^7 (s1 .. s3).
        constexpr double c0 = 1.0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5,
                         c3 = -0x1.6c087e89a359dp-10, c4 = 0x1.99343027bf8c3p-16;
        constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

        /** The nearest whole number, ties to even, for |x| < 2^51: 1.5 × 2^52 added and taken
            away again. */
        template <typename D> DSP_INLINE D nearestWhole (D x) noexcept
        {
            constexpr double shifter = 0x1.8p52;
            return (x + shifter) - shifter;
        }

        /** n mod 4, from 0 to 3, for whole numbers n below 2^51 in magnitude. */
        template <typename D> DSP_INLINE D quadrantOf (D n) noexcept { return n - 4.0 * nearestWhole (n * 0.25 - 0.375); }

        /** The remainder r = x - n pi/2 with one rounding, and n. The multiple n rounds as
            truncating x 2/pi 2^24 and shifting it right by 24 does, halves upwards: a step
            towards zero from the nearest whole number where that went past, then the floors of
            whole numbers over 2^24 and over 4 as the nearest whole numbers of values kept off
            their halves. */
        template <typename D> DSP_INLINE D reduced (D x, D& n) noexcept
        {
            const D scaled = x * twoOverPiScaled;
            const D nearest = nearestWhole (scaled);
            const D truncatedScaled = select (abs (nearest) > abs (scaled), nearest - select (scaled < 0.0, splat<D> (-1.0), splat<D> (1.0)), nearest);
            n = nearestWhole ((truncatedScaled + 0x1p23) * 0x1p-24 - (0.5 - 0x1p-25));
            return (x - n * halfPiHead) - n * halfPiTail;
        }

        /** reduced() for 0 <= x < 64, as the phases of the chorus and the LFO lie: there n is
            the floor of x 2/pi + 1/2 (x 2/pi 2^24 scaled back exactly), which is what the
            truncation and shift give for such x, and so the nearest whole number to x 2/pi: no
            float below 64 puts that halfway between two (the tests take every one). */
        template <typename D> DSP_INLINE D reducedPhase (D x, D& n) noexcept
        {
            n = nearestWhole ((x * twoOverPiScaled) * 0x1p-24);
            return (x - n * halfPiHead) - n * halfPiTail;
        }

        template <typename D> DSP_INLINE D oddPolynomial (D r) noexcept
        {
            const D r2 = r * r;
            const D r3 = r * r2;
            const D high = s2 + r2 * s3;
            const D r7 = r3 * r2;
            const D low = r + r3 * s1;
            return low + r7 * high;
        }

        template <typename D> DSP_INLINE D evenPolynomial (D r) noexcept
        {
            const D r2 = r * r;
            const D r4 = r2 * r2;
            const D high = c3 + r2 * c4;
            const D low = c0 + r2 * c1;
            const D r6 = r4 * r2;
            const D middle = low + r4 * c2;
            return middle + r6 * high;
        }

        /** The sine of quadrant q (0 .. 3) from the remainder's two polynomials: the even one in
            the odd quadrants, negative in the upper two. */
        template <typename D> DSP_INLINE D inQuadrant (D quadrant, D odd, D even) noexcept
        {
            const auto oddQuadrant = (quadrant == 1.0) | (quadrant == 3.0);
            const D chosen = select (oddQuadrant, even, odd);
            return select (quadrant >= 2.0, -chosen, chosen);
        }

        constexpr double tinyBelow = 0x1p-12;   // |x| below: sin x is x and cos x is 1
        constexpr double firstRangeBelow = 0.75;   // |x| below: the nearest quadrant is 0, r is x

        /** sin and cos of x (a float widened), before their rounding to float. Where every lane
            lies in the first range, as the saturator's input and small angles mostly do, without
            the reduction, which gives r = x there; where all lie in one quadrant, as
            neighbouring angles do, without choosing lane by lane. */
        template <bool isPhase = false, typename D> DSP_INLINE void sineAndCosine (D x, D& sines, D& cosines) noexcept
        {
            const auto tiny = abs (x) < tinyBelow;
            if (all (abs (x) < firstRangeBelow))
            {
                sines = select (tiny, x, oddPolynomial (x));
                cosines = select (tiny, splat<D> (1.0), evenPolynomial (x));
                return;
            }
            D n;
            const D r = isPhase ? reducedPhase (x, n) : reduced (x, n);
            const D odd = oddPolynomial (r), even = evenPolynomial (r);
            if constexpr (isBatch<D>)
            {
                const double first = n.get (0);
                if (all (n == first))
                {
                    const int q = (int) quadrantOf (first);
                    const D sine = (q & 1) != 0 ? even : odd, cosine = (q & 1) != 0 ? odd : even;
                    sines = (q & 2) != 0 ? -sine : sine;
                    cosines = ((q + 1) & 2) != 0 ? -cosine : cosine;
                    if (any (tiny))
                    {
                        sines = select (tiny, x, sines);
                        cosines = select (tiny, splat<D> (1.0), cosines);
                    }
                    return;
                }
            }
            const D quadrant = quadrantOf (n);
            const D next = select (quadrant == 3.0, splat<D> (0.0), quadrant + 1.0);
            sines = select (tiny, x, inQuadrant (quadrant, odd, even));
            cosines = select (tiny, splat<D> (1.0), inQuadrant (next, odd, even));
        }

        /** One of the two: the other's polynomial is not evaluated where every lane lies in
            the first range, or in one quadrant, as neighbouring phases of a slow sine do. */
        template <bool isCosine, bool isPhase = false, typename D> DSP_INLINE D sineOrCosine (D x) noexcept
        {
            const auto tiny = abs (x) < tinyBelow;
            if (all (abs (x) < firstRangeBelow))
                return isCosine ? select (tiny, splat<D> (1.0), evenPolynomial (x)) : select (tiny, x, oddPolynomial (x));

            D n;
            const D r = isPhase ? reducedPhase (x, n) : reduced (x, n);
            double first;
            if constexpr (isBatch<D>)
                first = n.get (0);
            else
                first = n;
            if (isBatch<D> && all (n == first))
            {
                // One quadrant, worked out once; the cosine is the sine a quadrant on. Beside
                // one outside the first range, a lane rarely holds a tiny x.
                const int shifted = ((int) quadrantOf (first) + (isCosine ? 1 : 0)) & 3;
                const D chosen = (shifted & 1) != 0 ? evenPolynomial (r) : oddPolynomial (r);
                const D value = (shifted & 2) != 0 ? -chosen : chosen;
                return isCosine || ! any (tiny) ? value : select (tiny, x, value);
            }
            const D quadrant = quadrantOf (n);
            const D odd = oddPolynomial (r), even = evenPolynomial (r);
            if constexpr (isCosine)
                return select (tiny, splat<D> (1.0), inQuadrant (select (quadrant == 3.0, splat<D> (0.0), quadrant + 1.0), odd, even));
            else
                return select (tiny, x, inQuadrant (quadrant, odd, even));
        }

        //======================================================================
        // The exponential: e^x = 2^k e^r for the nearest k to x / ln 2, e^r from its series.

        constexpr double inverseLn2 = 0x1.71547652b82fep+0;
        // ln 2 as a head with its low bits clear, so that k times it is exact, and the rest.
        constexpr double ln2Head = 0x1.62e42fee00000p-1;
        constexpr double ln2Tail = 0x1.a39ef35793c76p-33;
        // Adding it rounds to a whole number, which then sits in the low bits.
        constexpr double shifter = 0x1.8p52;
        constexpr uint64_t oneBits = uint64_t { 0x3ff } << 52;

        // 1 / n! for n = 2 .. 13.
        constexpr double taylor[12] = {
            0x1.0000000000000p-1, 0x1.5555555555555p-3, 0x1.5555555555555p-5, 0x1.1111111111111p-7,
            0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19,
            0x1.27e4fb7789f5cp-22, 0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33
        };

        /** r = x - k ln 2 and 2^k. */
        template <typename D> DSP_INLINE D expReduced (D x, D& scale) noexcept
        {
            const D shifted = x * inverseLn2 + shifter;
            const D k = shifted - shifter;
            scale = fromBits ((bitsOf (shifted) << 52) + oneBits);
            return (x - k * ln2Head) - k * ln2Tail;
        }

        /** e^x from its series to r^13, whose next term is below 1e-17 for |r| <= ln 2 / 2, or
            to r^11 for results that are only rounded to float (`forFloat`): there the first term
            left out, below 2^-46.5 of the value, lies well inside the tolerance of the ties
            below, so the rounding is still the correct one. The series in Estrin's scheme,
            short chains instead of one long one. */
        template <bool forFloat, typename D> DSP_INLINE D expSeries (D x) noexcept
        {
            D scale;
            const D r = expReduced (x, scale);
            const auto& c = taylor;
            const D r2 = r * r;
            const D r4 = r2 * r2;
            const D low = (c[0] + c[1] * r) + (c[2] + c[3] * r) * r2;
            const D middle = (c[4] + c[5] * r) + (c[6] + c[7] * r) * r2;
            D high = c[8] + c[9] * r;
            if constexpr (! forFloat)
                high = high + (c[10] + c[11] * r) * r2;
            const D series = (low + middle * r4) + high * (r4 * r4);
            return (1.0 + (r + r2 * series)) * scale;
        }

        template <typename D> DSP_INLINE D exp (D x) noexcept { return expSeries<false> (x); }
        template <typename D> DSP_INLINE D expForFloat (D x) noexcept { return expSeries<true> (x); }

        /** Where a positive value lies within `tolerance` (relative) of a tie between two
            floats, so that its rounding to float might go the wrong way: half the spacing of
            the floats around the float it rounds to, a quarter at a power of two (taken on both
            sides there), less its distance from that float. */
        template <typename D> DSP_INLINE auto nearTie (D value, D rounded, double tolerance) noexcept
        {
            const D power = fromBits (bitsOf (rounded) & (uint64_t { 0x7ff } << 52));
            const D halfSpacing = select (rounded == power, power * 0x1p-25, power * 0x1p-24);
            return halfSpacing - abs (value - rounded) < value * tolerance;
        }

        // The shorter series' error is below 2^-46.5 of the value, its rounding a few ulps of a
        // double, and the products y ln 10 of pow10 add |y ln 10| ulps (2^-46 at most): ties are
        // looked at this much farther out. A near tie costs the slow answer (Maths.cpp).
        constexpr double expTolerance = 0x1p-45;
        constexpr double pow10Tolerance = 0x1p-44;

        constexpr double ln10 = 0x1.26bb1bbb55516p+1;

        // The correctly rounded answers for the rare arguments near a tie, in twice double
        // precision (Maths.cpp).
        float expNearTie (float x) noexcept;
        float pow10NearTie (float y) noexcept;

        /** f (x) rounded to float, x a float held in a double or lanes of them: where a lane
            lands near a tie, that lane's `fix` answer instead. */
        template <typename D, typename Evaluate, typename Fix>
        DSP_INLINE D correctlyRounded (D x, double tolerance, Evaluate&& evaluate, Fix&& fix) noexcept
        {
            const D value = evaluate (x);
            D rounded = roundToFloat (value);
            if (! any (nearTie (value, rounded, tolerance)))
                return rounded;
            if constexpr (isBatch<D>)
            {
                alignas (64) double in[D::size], out[D::size];
                x.store_aligned (in);
                rounded.store_aligned (out);
                for (size_t i = 0; i < D::size; ++i)
                {
                    const double v = evaluate (in[i]);
                    if (nearTie (v, roundToFloat (v), tolerance))
                        out[i] = (double) fix ((float) in[i]);
                }
                return D::load_aligned (out);
            }
            else
                return (double) fix ((float) x);
        }

        /** f of floats, or of each lane of a batch of floats, through their doubles. */
        template <typename F, typename Function> DSP_INLINE F throughDoubles (F x, Function&& f) noexcept
        {
            if constexpr (isBatch<F>)
            {
                using Arch = typename F::arch_type;
                Doubles<Arch> low, high;
                widen<Arch> (x, low, high);
                return narrow<Arch> (f (low), f (high));
            }
            else
                return narrow (f (widen (x)));
        }
    }

    //==========================================================================
    /** sin x, of a float or each lane of a batch of floats. */
    template <typename F> DSP_INLINE F sine (F x) noexcept;

    /** cos x. */
    template <typename F> DSP_INLINE F cosine (F x) noexcept;

    /** sin x and cos x, as sine() and cosine() give them, for phases 0 <= x < 64. */
    template <typename F> DSP_INLINE F sineOfPhase (F x) noexcept;
    template <typename F> DSP_INLINE F cosineOfPhase (F x) noexcept;

    /** sin x and cos x from one reduction. */
    template <typename F> DSP_INLINE void sineAndCosine (F x, F& s, F& c) noexcept;

    /** The same for 0 <= x < 64, by the phases' reduction. */
    template <typename F> DSP_INLINE void sineAndCosineOfPhase (F x, F& s, F& c) noexcept;

    /** e^x in double precision, of a double or each lane. */
    template <typename D> DSP_INLINE D expDouble (D x) noexcept { return detail::exp (x); }

    /** e^x correctly rounded to float, for x a float held in a double, or lanes of them: the
        result a float held in a double. */
    template <typename D> DSP_INLINE D expOfFloat (D x) noexcept
    {
        return detail::correctlyRounded (clamp (x, splat<D> (-87.0), splat<D> (88.0)), detail::expTolerance,
                                         [] (auto d) DSP_INLINE_LAMBDA { return detail::expForFloat (d); }, detail::expNearTie);
    }

    /** 10^y correctly rounded to float, as expOfFloat. */
    template <typename D> DSP_INLINE D pow10OfFloat (D y) noexcept
    {
        return detail::correctlyRounded (clamp (y, splat<D> (-37.0), splat<D> (38.0)), detail::pow10Tolerance,
                                         [] (auto d) DSP_INLINE_LAMBDA { return detail::expForFloat (d * detail::ln10); }, detail::pow10NearTie);
    }

    /** e^x correctly rounded to float, of a float or each lane of a batch of floats. */
    template <typename F> DSP_INLINE F exp (F x) noexcept
    {
        return detail::throughDoubles (x, [] (auto d) DSP_INLINE_LAMBDA { return expOfFloat (d); });
    }

    /** 10^y correctly rounded to float, of a float or each lane. */
    template <typename F> DSP_INLINE F pow10 (F y) noexcept
    {
        return detail::throughDoubles (y, [] (auto d) DSP_INLINE_LAMBDA { return pow10OfFloat (d); });
    }


    /** sinh x, of a double or each lane, for 1 <= x <= 64. */
    template <typename D> DSP_INLINE D sinh (D x) noexcept
    {
        const D e = detail::exp (x);
        return 0.5 * (e - 1.0 / e);
    }

    template <typename F> DSP_INLINE F sine (F x) noexcept
    {
        return detail::throughDoubles (x, [] (auto d) DSP_INLINE_LAMBDA { return detail::sineOrCosine<false> (d); });
    }

    template <typename F> DSP_INLINE F cosine (F x) noexcept
    {
        return detail::throughDoubles (x, [] (auto d) DSP_INLINE_LAMBDA { return detail::sineOrCosine<true> (d); });
    }

    template <typename F> DSP_INLINE F sineOfPhase (F x) noexcept
    {
        return detail::throughDoubles (x, [] (auto d) DSP_INLINE_LAMBDA { return detail::sineOrCosine<false, true> (d); });
    }

    template <typename F> DSP_INLINE F cosineOfPhase (F x) noexcept
    {
        return detail::throughDoubles (x, [] (auto d) DSP_INLINE_LAMBDA { return detail::sineOrCosine<true, true> (d); });
    }

    namespace detail
    {
        template <bool isPhase, typename F> DSP_INLINE void sineAndCosineOfFloats (F x, F& s, F& c) noexcept
        {
            if constexpr (isBatch<F>)
            {
                using Arch = typename F::arch_type;
                Doubles<Arch> low, high, lowSines, lowCosines, highSines, highCosines;
                widen<Arch> (x, low, high);
                sineAndCosine<isPhase> (low, lowSines, lowCosines);
                sineAndCosine<isPhase> (high, highSines, highCosines);
                s = narrow<Arch> (lowSines, highSines);
                c = narrow<Arch> (lowCosines, highCosines);
            }
            else
            {
                double sines, cosines;
                sineAndCosine<isPhase> (widen (x), sines, cosines);
                s = narrow (sines);
                c = narrow (cosines);
            }
        }
    }

    template <typename F> DSP_INLINE void sineAndCosine (F x, F& s, F& c) noexcept { detail::sineAndCosineOfFloats<false> (x, s, c); }
    template <typename F> DSP_INLINE void sineAndCosineOfPhase (F x, F& s, F& c) noexcept { detail::sineAndCosineOfFloats<true> (x, s, c); }
}
