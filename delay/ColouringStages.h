#pragma once

#include "delay/EngineMaths.h"
#include "delay/FilterPair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

/** y = a·x + (1 − a)·previous y, per channel. */
struct OnePoleLowPass
{
    float inputWeight = 1.0f;
    float historyWeight = 0.0f;
    FilterPair last {};

    void setWeight (float a) noexcept { setInputWeight (weightOf (a)); }

    /** A weight already held within 0..1, as weightOf() gives it. */
    void setInputWeight (float weight) noexcept
    {
        inputWeight = weight;
        historyWeight = 1.0f - inputWeight;
    }

    /** The input weight for a: a held within 0..1 (as std::clamp, for one or lanes of them). */
    template <typename Float>
    static Float weightOf (Float a) noexcept
    {
        return lanes::clamp (a, Float {} + 0.0f, Float {} + 1.0f);
    }

    void clear() noexcept { last = FilterPair {}; }

    FilterPair process (FilterPair x) noexcept
    {
        last = inputWeight * x + historyWeight * last;
        return last;
    }
};

/** First-order high-pass from the bilinear transform without pre-warping:
    y = c0·x + c1·previous x + c2·previous y. */
struct FirstOrderHighPass
{
    float c0 = 1.0f;
    float c1 = -1.0f;
    float c2 = 0.0f;
    FilterPair lastOut {};
    FilterPair lastIn {};

    /** omega is 2π times the corner frequency. */
    void setCorner (float omega, float sampleRate) noexcept { setCoefficients (cornerOf (omega, sampleRate)); }

    /** c0 and c2 for a corner, or lanes of corners (c1 is -c0). */
    template <typename Float>
    struct Corner { Float c0, c2; };

    void setCoefficients (Corner<float> corner) noexcept
    {
        c0 = corner.c0;
        c1 = -c0;
        c2 = corner.c2;
    }

    template <typename Float>
    static Corner<Float> cornerOf (Float omega, float sampleRate) noexcept
    {
        const float r = 2.0f * sampleRate;
        return { r / (r + omega), (r - omega) / (r + omega) };
    }

    void clear() noexcept { lastOut = lastIn = FilterPair {}; }

    FilterPair process (FilterPair x) noexcept
    {
        lastOut = c0 * x + c1 * lastIn + c2 * lastOut;
        lastIn = x;
        return lastOut;
    }
};

/** Per-channel gain rider with a 400 Hz high-passed detector and no make-up gain.
    The gains start at 0, so a first use fades in. */
struct Compressor
{
    static constexpr float detectorOmega = 2513.2744f;   // 2π × 400 Hz

    FirstOrderHighPass detector;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;

    void setRate (float sampleRate) noexcept { detector.setCorner (detectorOmega, sampleRate); }

    /** Back to the fade-in of a fresh compressor. */
    void clear() noexcept
    {
        detector.clear();
        gainLeft = gainRight = 0.0f;
    }

    /** k is the gain's speed per sample, 10 / fs. */
    FilterPair process (FilterPair y, float threshold, float k) noexcept
    {
        // Each gain either falls, by a division, or rises towards 1. Both are computed and
        // one is taken, for both channels at once: which one it is changes too often with
        // the signal for a branch to be predicted.
        const FilterPair detected = detector.process (y);
        const FilterPair gain { gainLeft, gainRight };
        const FilterPair fallen = gain / (pairs::abs (detected / threshold) * k + 1.0f);
        const FilterPair risen = pairs::min (gain + (1.0f - gain) * k, FilterPair {} + 1.0f);
        const FilterPair next = pairs::abs (detected * gain) > threshold ? fallen : risen;
        gainLeft = next[0];
        gainRight = next[1];
        return y * next;
    }
};

/** Peaking biquad of the Audio EQ Cookbook in its bandwidth form (4 octaves),
    run in direct form I. Designs are cached: a request equal to the present
    design computes nothing, and the gain term is only recomputed for a new gain. */
struct PeakingEq
{
    static constexpr float bandwidthOctaves = 4.0f;

    // A bell this wide overflows as its centre nears half the rate (at exactly half its
    // coefficients are NaN), so centres are held below this fraction of the rate.
    static constexpr float highestCentre = 0.45f;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;

    // The coefficients divided by a0, as the filter runs them. Left uninitialised by default,
    // so that a batch's array of them costs nothing until it is filled.
    struct Normalised { float b0, b1, b2, a1, a2; };
    Normalised run { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    // Both channels' last two inputs and outputs, in the low lanes of four: the compiler moves
    // pairs of floats through integer registers where it sees fit, which put two such moves
    // into the filter's chain from one frame to the next; lanes of four stay in vector registers.
    using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
    struct Memory { Quad x1 {}, x2 {}, y1 {}, y2 {}; };
    Memory memory;

    float designRate = 0.0f;
    float designFrequency = 0.0f;
    float designGain = 0.0f;
    float designBandwidth = 0.0f;
    bool active = false;   // the design's gain differs from 0 dB by more than 0.02 dB

    // 10^(gain / 40) for the gain it was computed for (NaN: none yet).
    float amplitudeGain = std::numeric_limits<float>::quiet_NaN();
    float amplitude = 1.0f;

    template <typename Maths = FastMaths>
    forcedinline void design (float rate, float gainDb, float frequency) noexcept;

    /** design() for each of n centres in turn (n <= sweepLength), each design's normalised
        coefficients into `designs`, the last one left in place. Step by step over all of
        them, so that the designs' long chains of sines, divisions and exponentials overlap
        instead of waiting for one another. */
    static constexpr int sweepLength = 128;

    /** A sweep's normalised designs, a row for each coefficient (a1 is b1), so that four
        designs at once are four stores. Left uninitialised, as Normalised. */
    struct Sweep
    {
        float b0[sweepLength], b1[sweepLength], b2[sweepLength], a2[sweepLength];
        Normalised operator[] (int k) const noexcept { return { b0[k], b1[k], b2[k], b1[k], a2[k] }; }
    };

    template <typename Maths = FastMaths>
    forcedinline void designSweep (float rate, float gainDb, const float* frequencies, Sweep& designs, int n) noexcept;

    /** The designs of n frames whose boost glides (each frame's boost, 5 dB a unit, and
        centre), into `designs`; the design in place stays as it is. */
    template <typename Maths = FastMaths>
    forcedinline void designGliding (float rate, const float* boosts, const float* frequencies, Sweep& designs, int n) noexcept;

    void clear() noexcept { memory = Memory {}; }

    FilterPair process (FilterPair pair) noexcept { return process (pair, run); }

    /** One frame through a design of its own. */
    FilterPair process (FilterPair pair, const Normalised& d) noexcept
    {
        auto& m = memory;
        const Quad in = __builtin_shufflevector (pair, FilterPair {}, 0, 1, 2, 3);
        const Quad out = d.b0 * in + d.b1 * m.x1 + d.b2 * m.x2 - d.a1 * m.y1 - d.a2 * m.y2;
        m.x2 = m.x1;
        m.x1 = in;
        m.y2 = m.y1;
        m.y1 = out;
        return __builtin_shufflevector (out, out, 0, 1);
    }

private:
    static constexpr double twoPi = 6.283185307179586;
    static constexpr double halfLn2TimesBandwidth = 1.3862944;   // ln 2 / 2 × 4 octaves

    /** Records what is designed for, with the gain term for a new gain. */
    void beginDesign (float rate, float gainDb, float frequency) noexcept
    {
        active = gainDb < -0.02f || gainDb > 0.02f;
        designRate = rate;
        designFrequency = frequency;
        designGain = gainDb;
        designBandwidth = bandwidthOctaves;

        if (! (gainDb == amplitudeGain))
        {
            amplitude = std::pow (10.0f, 0.025f * gainDb);
            amplitudeGain = gainDb;
        }
    }

    /** A design's coefficients (a1 is b1), for one centre or lanes of them. */
    template <typename Float>
    struct Coefficients { Float b0, b1, b2, a0, a2; };

    template <typename Float>
    using DoubleOf = lanes::DoubleOf<Float>;

    /** 2π times the centre over the rate. */
    template <typename Float>
    static forcedinline Float centreAngle (float rate, Float frequency) noexcept
    {
        const Float highest = Float {} + highestCentre * rate;
        const Float centre = highest < frequency ? highest : frequency;   // std::min (frequency, highest)
        return lanes::convert<Float> (twoPi * lanes::convert<DoubleOf<Float>> (centre) / (double) rate);
    }

    /** The argument of the bandwidth term's sinh. */
    template <typename Float>
    static forcedinline DoubleOf<Float> bandwidthArgument (Float w0, Float sinW0) noexcept
    {
        using Double = DoubleOf<Float>;
        return halfLn2TimesBandwidth * lanes::convert<Double> (w0) / lanes::convert<Double> (sinW0);
    }

    /** With the design's amplitude, or lanes of amplitudes. */
    template <typename Float, typename Amplitude>
    static forcedinline Coefficients<Float> coefficients (Float sinW0, DoubleOf<Float> sinhTerm, Float cosTerm, Amplitude amplitude) noexcept
    {
        using Double = DoubleOf<Float>;
        const Double alpha = lanes::convert<Double> (sinW0) * sinhTerm;
        const Double boost = alpha * amplitude;
        const Double cut = alpha / amplitude;
        return { lanes::convert<Float> (1.0 + boost), cosTerm, lanes::convert<Float> (1.0 - boost),
                 lanes::convert<Float> (1.0 + cut), lanes::convert<Float> (1.0 - cut) };
    }

    /** The coefficients divided by a0, as the filter runs them (a0 becomes 1). */
    template <typename Float>
    static forcedinline Coefficients<Float> normalised (const Coefficients<Float>& c) noexcept
    {
        const Float scale = 1.0f / c.a0;
        return { c.b0 * scale, c.b1 * scale, c.b2 * scale, Float {} + 1.0f, c.a2 * scale };
    }

    /** The designs for the centres from `first` on, count of them or count groups of lanes,
        stage by stage over all of them: each one's normalised coefficients into `designs`, the
        last one put in place. With `amplitudes`, each design has its own and none is put in place. */
    template <typename Maths, typename Float>
    forcedinline void designStages (float rate, const float* frequencies, Sweep& designs, int first, int count,
                                    const float* amplitudes = nullptr) noexcept;
};

template <typename Maths>
forcedinline void PeakingEq::design (float rate, float gainDb, float frequency) noexcept
{
    if (active && rate == designRate && frequency == designFrequency && gainDb == designGain
        && designBandwidth == bandwidthOctaves)
        return;

    beginDesign (rate, gainDb, frequency);
    Sweep designed;
    designStages<Maths, float> (rate, &frequency, designed, 0, 1);
}

template <typename Maths>
forcedinline void PeakingEq::designSweep (float rate, float gainDb, const float* frequencies, Sweep& designs, int n) noexcept
{
    // A design in place is never kept here: recomputing it gives the same coefficients.
    beginDesign (rate, gainDb, frequencies[n - 1]);

    // As many at a time as the maths takes, then four, then the rest one by one.
    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        designStages<Maths, decltype (lanesOfFloat)> (rate, frequencies, designs, first, groups);
    });
}

template <typename Maths>
forcedinline void PeakingEq::designGliding (float rate, const float* boosts, const float* frequencies, Sweep& designs, int n) noexcept
{
    constexpr float ln10Over40 = 0.057564627f;   // 10^(gain / 40) = e^(gain · ln 10 / 40)
    float amplitudes[sweepLength];
    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        using Float = decltype (lanesOfFloat);
        for (int k = first; k < first + groups * lanes::widthOf<Float>; k += lanes::widthOf<Float>)
            lanes::store (amplitudes + k, Maths::exp (5.0f * lanes::from<Float> (boosts + k) * ln10Over40));
    });
    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        designStages<Maths, decltype (lanesOfFloat)> (rate, frequencies, designs, first, groups, amplitudes);
    });
}

template <typename Maths, typename Float>
forcedinline void PeakingEq::designStages (float rate, const float* frequencies, Sweep& designs, int first, int count,
                                           const float* amplitudes) noexcept
{
    using lanes::lane;
    constexpr int width = lanes::widthOf<Float>;
    constexpr size_t most = sweepLength / width;

    Float w0[most], sinW0[most], cosTerm[most];
    DoubleOf<Float> sinhTerm[most];
    for (int g = 0; g < count; ++g)
        w0[g] = centreAngle (rate, lanes::from<Float> (frequencies + first + width * g));
    for (int g = 0; g < count; ++g)
    {
        Float cosW0;
        Maths::sineAndCosine (w0[g], sinW0[g], cosW0);
        cosTerm[g] = -2.0f * cosW0;
    }
    for (int g = 0; g < count; ++g)
        sinhTerm[g] = Maths::sinh (bandwidthArgument (w0[g], sinW0[g]));
    for (int g = 0; g < count; ++g)
    {
        const int k = first + width * g;
        const auto c = amplitudes == nullptr
                         ? coefficients (sinW0[g], sinhTerm[g], cosTerm[g], (double) amplitude)
                         : coefficients (sinW0[g], sinhTerm[g], cosTerm[g], lanes::convert<DoubleOf<Float>> (lanes::from<Float> (amplitudes + k)));
        const auto n = normalised (c);
        lanes::store (designs.b0 + k, n.b0);
        lanes::store (designs.b1 + k, n.b1);
        lanes::store (designs.b2 + k, n.b2);
        lanes::store (designs.a2 + k, n.a2);

        if (g == count - 1 && amplitudes == nullptr)
        {
            const int i = width - 1;
            b0 = lane (c.b0, i);
            b1 = a1 = lane (c.b1, i);
            b2 = lane (c.b2, i);
            a0 = lane (c.a0, i);
            a2 = lane (c.a2, i);
            run = designs[k + i];
        }
    }
}
