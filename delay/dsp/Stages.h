#pragma once

// The stages of the echo loop as small value types, each written once over its sample type:
// a plain float (one channel) or a batch of lanes (both channels of a frame, left in lane 0
// and right in lane 1). A stage holds its memory; the controls it runs at come with each
// call, since they may change from frame to frame while they glide.

#include "delay/dsp/Maths.h"

namespace dsp
{
    // A stage's controls come as numbers or, pre-broadcast, as batches like its samples (C):
    // the arithmetic is the same either way.

    /** The leaky integrator that turns a line's negated first differences back into the
        signal, without its DC: y = x + memory, memory = y * leak, y held within +-20. */
    template <typename T>
    struct Restore
    {
        static constexpr float limit = 20.0f;
        T memory {};

        template <typename C> DSP_INLINE T process (T read, C leak) noexcept
        {
            const T y = read + memory;
            memory = y * leak;
            return clamp (y, splat<T> (-limit), splat<T> (limit));
        }
    };

    /** y = a·x + (1 − a)·previous y. */
    template <typename T>
    struct OnePoleLowPass
    {
        T last {};

        /** The input weight for a: a held within 0..1 (as std::clamp, of a number or lanes). */
        template <typename F> static DSP_INLINE F weightOf (F a) noexcept { return clamp (a, splat<F> (0.0), splat<F> (1.0)); }

        template <typename C> DSP_INLINE T process (T x, C inputWeight, C historyWeight) noexcept
        {
            last = inputWeight * x + historyWeight * last;
            return last;
        }
    };

    /** First-order high-pass from the bilinear transform without pre-warping:
        y = c0·x + c1·previous x + c2·previous y, with c1 = -c0. */
    template <typename T>
    struct FirstOrderHighPass
    {
        T lastOut {}, lastIn {};

        /** c0 and c2 for the corner omega (2 pi times its frequency), or lanes of corners. */
        template <typename F> struct Corner { F c0, c2; };
        template <typename F> static DSP_INLINE Corner<F> cornerOf (F omega, float sampleRate) noexcept
        {
            const float r = 2.0f * sampleRate;
            return { r / (r + omega), (r - omega) / (r + omega) };
        }

        template <typename C> DSP_INLINE T process (T x, C c0, C c1, C c2) noexcept
        {
            lastOut = c0 * x + c1 * lastIn + c2 * lastOut;
            lastIn = x;
            return lastOut;
        }
    };

    /** A gain rider per channel with a 400 Hz high-passed detector and no make-up gain. Its
        gain starts at 0, so a first use fades in. k is its speed per sample, 10 / fs. */
    template <typename T>
    struct Compressor
    {
        static constexpr float detectorOmega = 2513.2744f;   // 2π × 400 Hz

        FirstOrderHighPass<T> detector;
        T gain {};

        template <typename C> DSP_INLINE T process (T y, C threshold, C k, C c0, C c2) noexcept
        {
            // Each gain either falls, by a division, or rises towards 1; both are computed and
            // one is taken, since which changes too often with the signal for a branch.
            const T detected = detector.process (y, c0, -c0, c2);
            const T fallen = gain / (abs (detected / threshold) * k + 1.0f);
            const T risen = gain + (1.0f - gain) * k;
            gain = select (abs (detected * gain) > threshold, fallen, atMost (risen, splat<T> (1.0)));
            return y * gain;
        }
    };

    /** The bell's coefficients divided by a0, as the filter runs them (a1 is b1). */
    template <typename C = float> struct EqDesign { C b0, b1, b2, a2; };

    /** Peaking biquad of the Audio EQ Cookbook in its bandwidth form (4 octaves), run in
        direct form I. */
    template <typename T>
    struct PeakingEq
    {
        T x1 {}, x2 {}, y1 {}, y2 {};

        template <typename C> DSP_INLINE T process (T x, const EqDesign<C>& d) noexcept
        {
            const T y = d.b0 * x + d.b1 * x1 + d.b2 * x2 - d.b1 * y1 - d.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    /** The bell's design for a centre, or lanes of centres, in floats (a float, or a batch
        of them) but for the bandwidth term and the products of alpha, which are worked out in
        double precision and rounded once. The amplitude is the gain's 10^(gain / 40). */
    struct EqDesigner
    {
        static constexpr float bandwidthOctaves = 4.0f;
        // A bell this wide overflows as its centre nears half the rate (at exactly half its
        // coefficients are NaN), so centres are held below this fraction of the rate.
        static constexpr float highestCentre = 0.45f;
        static constexpr double twoPi = 6.283185307179586;
        static constexpr double halfLn2TimesBandwidth = 1.3862944;   // ln 2 / 2 × 4 octaves

        /** The coefficients (a1 is b1), and the same divided by a0, as the filter runs them. */
        template <typename F> struct Design { F b0, b1, b2, a0, a2, run0, run1, run2, runA2; };

        template <typename F> static DSP_INLINE Design<F> design (float rate, F frequency, F amplitude) noexcept
        {
            const F highest = splat<F> (highestCentre * rate);
            const F centre = atMost (frequency, highest);
            const F w0 = detail::throughDoubles (centre, [rate] (auto c) DSP_INLINE_LAMBDA { return (twoPi * c) / (double) rate; });
            F sinW0, cosW0;
            sineAndCosineOfPhase (w0, sinW0, cosW0);   // 0 < w0 < pi

            Design<F> d;
            d.b1 = -2.0f * cosW0;
            if constexpr (isBatch<F>)
            {
                using Arch = typename F::arch_type;
                Doubles<Arch> w[2], s[2], a[2], b0[2], b2[2], a0[2], a2[2];
                widen<Arch> (w0, w[0], w[1]);
                widen<Arch> (sinW0, s[0], s[1]);
                widen<Arch> (amplitude, a[0], a[1]);
                for (int half = 0; half < 2; ++half)
                    band (w[half], s[half], a[half], b0[half], b2[half], a0[half], a2[half]);
                d.b0 = narrow<Arch> (b0[0], b0[1]);
                d.b2 = narrow<Arch> (b2[0], b2[1]);
                d.a0 = narrow<Arch> (a0[0], a0[1]);
                d.a2 = narrow<Arch> (a2[0], a2[1]);
            }
            else
            {
                double b0, b2, a0, a2;
                band (widen (w0), widen (sinW0), widen (amplitude), b0, b2, a0, a2);
                d.b0 = narrow (b0);
                d.b2 = narrow (b2);
                d.a0 = narrow (a0);
                d.a2 = narrow (a2);
            }
            const F scale = 1.0f / d.a0;
            d.run0 = d.b0 * scale;
            d.run1 = d.b1 * scale;
            d.run2 = d.b2 * scale;
            d.runA2 = d.a2 * scale;
            return d;
        }

    private:
        /** 1 + alpha A, 1 - alpha A, 1 + alpha / A and 1 - alpha / A from the floats w0, sin w0
            and A held in doubles. */
        template <typename D> static DSP_INLINE void band (D w0, D sinW0, D amplitude, D& b0, D& b2, D& a0, D& a2) noexcept
        {
            const D alpha = sinW0 * dsp::sinh ((halfLn2TimesBandwidth * w0) / sinW0);
            const D boost = alpha * amplitude, cut = alpha / amplitude;
            b0 = 1.0 + boost;
            b2 = 1.0 - boost;
            a0 = 1.0 + cut;
            a2 = 1.0 - cut;
        }
    };

    /** The loop's bound: sin of the input held within +-pi/2, so that every pass stays within +-1. */
    struct Saturator
    {
        static constexpr float halfPi = 1.5707963705062866f;

        template <typename T> static DSP_INLINE T process (T y) noexcept
        {
            return sine (clamp (y, splat<T> (-halfPi), splat<T> (halfPi)));
        }
    };

    /** The chorus read: a four-point cubic through samples two apart, at 0.2 × the fraction d. */
    template <typename T>
    DSP_INLINE T chorusCubic (T d, T y0, T y1, T y2, T y3) noexcept
    {
        const T c3 = y3 - y2 - y0 + y1;
        const T scaledD = 0.2f * d;
        const T dSquared = d * d;
        return y1 + (y2 - y0) * scaledD + ((y0 - y1 - c3) + c3 * scaledD) * 0.04f * dSquared;
    }
}
