#pragma once

// The echo loop's frames, written once and compiled once for each instruction set, in a
// translation unit of its own (Kernel*.cpp); Engine.cpp chooses among them.
//
// A stretch of frames runs between two updates, with the stages it found running. Its frames
// go in batches of up to 128: first what the batch's audio does not depend on is made ahead
// of it, at control rate (the chorus modulations, the EQ designs the LFO sweeps to, the filter
// corners and the controls while they glide), as many frames at a time as the instruction
// set's floats take; then its audio runs in chunks of up to 16 frames stage by stage, in the
// order of runChunk() below, both channels of a frame as one batch of floats.

#include "delay/dsp/EngineState.h"
#include "delay/dsp/Stages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace dsp
{
    // The most frames made ahead at once, and run stage by stage at once.
    constexpr int batchLength = 128;
    constexpr int chunkLength = 16;

    // The 128-bit instruction set, whose floats hold a frame's two channels.
#if XSIMD_WITH_NEON64
    using PairArch = xsimd::neon64;
#else
    using PairArch = xsimd::sse2;
#endif

    template <class Arch>
    struct Kernel
    {
        /** Frames first .. first + count - 1 at most, with the stages of `stages`: the first
            always runs, each further one while `stop` is down. Returns how many ran. */
        static int run (EngineState& state, const Frames& frames, int first, int count, int stages, const std::atomic<bool>& stop) noexcept;
    };

    namespace kernel
    {
        using Stereo = Floats<PairArch>;

        // Stretches are compiled for the shape of their loop alone: a delay glide takes one
        // frame a chunk, the chorus reads around its taps, and the bare loop runs none of the
        // stages. The others are tested once a chunk.
        constexpr int shapeStages = glideStage | chorusStage;
        constexpr int bare = 4;

        constexpr float jumpThreshold = 1000.0f;   // larger delay changes move at once
        constexpr float chorusThreshold = 0.002f;
        constexpr float compressorOnBelow = 0.99f;
        constexpr float eqBoostDeadZone = 0.1f;
        constexpr float phaseWrap = 31.41593f;
        constexpr float lfoMinHz = 40.0f;
        constexpr float lfoMaxHz = 18000.0f;

        DSP_INLINE float steppedPhase (float p, float increment) noexcept
        {
            const float next = p + increment;
            return next > phaseWrap ? next - phaseWrap : next;
        }

        constexpr float smallestNormal = 0x1p-126f;

        /** The power of two at or below a positive normal x. */
        DSP_INLINE float binadeOf (float x) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            bits &= 0x7f800000u;
            std::memcpy (&x, &bits, sizeof bits);
            return x;
        }

        // 0, 1, 2, ... as floats: a frame's index in its batch, or the steps taken before it.
        alignas (64) inline constexpr std::array<float, batchLength + 1> counting = []
        {
            std::array<float, batchLength + 1> c {};
            for (int k = 0; k <= batchLength; ++k)
                c[(size_t) k] = (float) k;
            return c;
        }();

        /** Whether n steps from p, each adding `increment` (of either sign) with one rounding,
            add the same d each, and d. They do where p is normal, the steps stay within p's
            binade and on p's side of `bound` (or at it), and the increment does not lie halfway
            between two of p's ulps (each sum would round to even, and the steps alternate):
            every sum then rounds the increment to the same multiple of p's ulp, and after k
            steps the value is exactly p + k d. */
        DSP_INLINE bool stepsEvenly (float p, float increment, int n, float bound, float& d) noexcept
        {
            const float bottom = binadeOf (p), ulp = bottom * 0x1p-23f;
            d = (p + increment) - p;
            const float last = p + (float) n * d;
            return p >= smallestNormal && std::abs (increment) < bottom && std::abs (increment - d) != 0.5f * ulp
                && (increment >= 0.0f ? last <= std::min (2.0f * bottom - ulp, bound) : last >= std::max (bottom + ulp, bound));
        }

        /** p + (first + k) d for the n frames k (first + n <= batchLength + 1), a row at a time. */
        template <class Arch> DSP_INLINE void evenSteps (float p, float d, int first, int n, float* out) noexcept
        {
            using F = Floats<Arch>;
            int k = 0;
            for (; k + (int) F::size <= n; k += (int) F::size)
                dsp::store (out + k, p + load<F> (counting.data() + first + k) * d);
            for (; k < n; ++k)
                out[k] = p + counting[(size_t) (first + k)] * d;
        }

        /** n phases from p on (n <= batchLength), each the one before stepped by `increment`,
            into `phases`; returns the phase after the last. Below the wrap they mostly step
            evenly, and come a row at a time rather than one after the other. */
        template <class Arch> float phasesFrom (float p, float increment, int n, float* phases) noexcept
        {
            float d;
            if (increment >= 0.0f && stepsEvenly (p, increment, n, phaseWrap, d))
            {
                evenSteps<Arch> (p, d, 0, n, phases);
                return p + (float) n * d;
            }
            for (int k = 0; k < n; ++k)
            {
                phases[k] = p;
                p = steppedPhase (p, increment);
            }
            return p;
        }

        // Chorus taps lie two samples apart around the read point; keeping the whole span
        // behind the write position means only this pass's samples are read.
        constexpr int32_t chorusNearest = 4;
        constexpr int32_t chorusFarthest = (int32_t) lineLength - 3;

        /** How far back a chorus tap reads: the modulation's whole samples past the delay's,
            held within the line (of a frame, or lanes of frames). */
        template <typename T> DSP_INLINE T chorusOffset (T whole, float delay) noexcept
        {
            return clamp (whole + T ((int32_t) delay), T (chorusNearest), T (chorusFarthest));
        }

        // Filter corners from their normalised positions: 20 Hz to 2 kHz and 200 Hz to 20 kHz.
        constexpr float lnHundred = 4.6051702f;
        constexpr float lnTwenty = 2.9957323f;
        constexpr float lnTwoHundred = 5.2983174f;
        constexpr float twoPi = 6.283186f;

        /** The filters' coefficients at the corners' positions, of numbers or lanes. */
        template <typename T> struct Corners { T highPassC0, highPassC2, lowPassWeight; };
        template <typename T> DSP_INLINE Corners<T> cornersAt (T highPassPosition, T lowPassPosition, float fs) noexcept
        {
            const T highPassHz = dsp::exp (highPassPosition * lnHundred + lnTwenty);
            const T lowPassHz = dsp::exp (lowPassPosition * lnHundred + lnTwoHundred);
            const auto corner = FirstOrderHighPass<T>::cornerOf (highPassHz * twoPi, fs);
            return { corner.c0, corner.c2, OnePoleLowPass<T>::weightOf ((4.0f * lowPassHz) / fs) };
        }

        DSP_INLINE bool chorusAt (float amount) noexcept { return ! (amount < chorusThreshold); }
        DSP_INLINE bool compressorAt (float threshold) noexcept { return threshold < compressorOnBelow; }
        DSP_INLINE bool eqAt (float boost) noexcept { return boost < -eqBoostDeadZone || boost > eqBoostDeadZone; }

        // A stage runs when its control turns it on; while the controls glide, also when the
        // value the glide started from did, so that it runs the whole glide.
        DSP_INLINE bool chorusOn (const EngineState& s) noexcept
        {
            return chorusAt (s.control.chorusAmount) || (s.controlGlide.running() && chorusAt (s.controlGlide.from[ControlGlide::chorusAmount]));
        }
        DSP_INLINE bool compressorOn (const EngineState& s) noexcept
        {
            return compressorAt (s.control.compThreshold) || (s.controlGlide.running() && compressorAt (s.controlGlide.from[ControlGlide::compThreshold]));
        }
        DSP_INLINE bool lfoOn (const EngineState& s) noexcept { return s.control.lfoAmount > 0.0f; }
        DSP_INLINE bool eqOn (const EngineState& s) noexcept
        {
            return (eqAt (s.control.eqBoost) && s.eq.active) || (s.controlGlide.running() && eqAt (s.controlGlide.from[ControlGlide::eqBoost]));
        }

        /** The stages the frames from here on run, until the next update or change of timing. */
        DSP_INLINE int activeStages (const EngineState& s) noexcept
        {
            // A glide has nothing to do once both delays sit at their targets.
            const bool settled = ! s.glidesSettled
                && s.timeA.rampMode != juce::ValueSmoother::secondOrderMode && s.timeA.current == s.targetSamplesA
                && s.timeB.rampMode != juce::ValueSmoother::secondOrderMode && s.timeB.current == s.targetSamplesB;
            return (settled ? 0 : glideStage) | (chorusOn (s) ? chorusStage : 0) | (compressorOn (s) ? compressorStage : 0)
                 | (lfoOn (s) ? lfoStage : 0) | (eqOn (s) ? eqStage : 0)
                 | (s.cornerGlide.running || s.controlGlide.running() ? controlGlideStage : 0);
        }

        /** Whether the next n steps of a linear ramp (juce::ValueSmoother::next()) add the same
            d each (see stepsEvenly), short of its target, and d; at its target it stays. */
        DSP_INLINE bool rampsEvenly (const juce::ValueSmoother& s, int n, float& d) noexcept
        {
            if (s.rampMode == juce::ValueSmoother::secondOrderMode || ! std::isfinite (s.target))
                return false;
            if (s.current == s.target)
            {
                d = 0.0f;
                return true;
            }
            return stepsEvenly (s.current, s.current < s.target ? s.step : -s.step, n, s.target, d);
        }

        // Four frames of one channel, a row, in the same batch as a frame's pair: where the
        // frames of a chunk lie side by side (the input, the output, the lines' runs), they
        // move as rows and turn into pairs for the stages and back.
        constexpr int rowLength = 4;
        using Whole = xsimd::batch<int32_t, PairArch>;

        DSP_INLINE Stereo upperHalf (Stereo x) noexcept
        {
            return xsimd::swizzle (x, xsimd::batch_constant<xsimd::batch<uint32_t, PairArch>, 2, 3, 2, 3> {});
        }

        /** Four frames' pairs from a row of each channel. */
        DSP_INLINE void toPairs (Stereo a, Stereo b, Stereo* pairs) noexcept
        {
            const Stereo low = xsimd::zip_lo (a, b), high = xsimd::zip_hi (a, b);
            pairs[0] = low;
            pairs[1] = upperHalf (low);
            pairs[2] = high;
            pairs[3] = upperHalf (high);
        }

        /** The rows of both channels of four frames' pairs. */
        DSP_INLINE void toRows (const Stereo* pairs, Stereo& a, Stereo& b) noexcept
        {
            using Halves = xsimd::batch<double, PairArch>;
            const auto first = xsimd::bitwise_cast<Halves> (xsimd::zip_lo (pairs[0], pairs[1]));    // a0 a1, b0 b1
            const auto second = xsimd::bitwise_cast<Halves> (xsimd::zip_lo (pairs[2], pairs[3]));   // a2 a3, b2 b3
            a = xsimd::bitwise_cast<Stereo> (xsimd::zip_lo (first, second));
            b = xsimd::bitwise_cast<Stereo> (xsimd::zip_hi (first, second));
        }

        /** Whether a run of frames from `start` on stays inside the line, without wrapping. */
        DSP_INLINE bool inside (uint32_t start, uint32_t length) noexcept { return (start & lineMask) <= lineLength - length; }

        /** Both channels' floats as a pair, built in registers. */
        DSP_INLINE Stereo pairOf (float l, float r) noexcept { return dsp::pairOf<PairArch> (l, r); }

        /** The input held between its low limit and +20, a NaN made silence: a row of
            frames' or one frame's. */
        template <typename T> DSP_INLINE T heldInput (T x, float low) noexcept
        {
            const T lowest = splat<T> (low), highest = splat<T> (20.0);
            return select (x == x, clamp (x, lowest, highest), splat<T> (0.0));
        }

        // The left channel held from -30, the right from -20, a mono input as the left.
        constexpr float leftLow = -30.0f, rightLow = -20.0f;
        DSP_INLINE float rightLowOf (const Frames& frames) noexcept { return frames.rightIn != frames.left ? rightLow : leftLow; }

        /** step (lanes, k) for the frames k of a chunk (n <= chunkLength): a row at a time, the
            rest one by one (lanes is a row, or a float). */
        template <typename Step> DSP_INLINE void inFrameRows (int n, Step&& step) noexcept
        {
            int k = 0;
            for (; k + rowLength <= n; k += rowLength)
                step (Stereo {}, k);
            for (; k < n; ++k)
                step (0.0f, k);
        }

        /** Each frame's previous value: `last` before the first. */
        DSP_INLINE float lagged (float last, float) noexcept { return last; }
        DSP_INLINE Stereo lagged (float last, Stereo x) noexcept { return laggedByOne<PairArch> (Stereo (last), x); }


        /** A row's or a frame's values into a line from `position` on. */
        template <typename T> DSP_INLINE void storeToLine (float* line, uint32_t position, T x) noexcept
        {
            if constexpr (isBatch<T>)
            {
                if (inside (position, rowLength))
                {
                    x.store_unaligned (line + (position & lineMask));
                    return;
                }
                alignas (16) float lanes[rowLength];
                x.store_aligned (lanes);
                for (uint32_t j = 0; j < (uint32_t) rowLength; ++j)
                    line[(position + j) & lineMask] = lanes[j];
            }
            else
                line[position & lineMask] = x;
        }

        /** Records what the bell is designed for, with the gain's amplitude for a new gain. */
        DSP_INLINE void beginDesign (EqState& eq, float rate, float gainDb, float frequency) noexcept
        {
            eq.active = gainDb < -0.02f || gainDb > 0.02f;
            eq.designRate = rate;
            eq.designFrequency = frequency;
            eq.designGain = gainDb;
            if (! eq.amplitudeKnown || ! (gainDb == eq.amplitudeGain))
            {
                eq.amplitude = dsp::pow10 (0.025f * gainDb);
                eq.amplitudeGain = gainDb;
                eq.amplitudeKnown = true;
            }
        }

        /** A design as the bell runs it from here on. */
        DSP_INLINE void keepDesign (EqState& eq, const EqDesigner::Design<float>& d) noexcept
        {
            eq.b0 = d.b0;
            eq.b1 = d.b1;
            eq.b2 = d.b2;
            eq.a0 = d.a0;
            eq.a2 = d.a2;
            eq.run[0] = d.run0;
            eq.run[1] = d.run1;
            eq.run[2] = d.run2;
            eq.run[3] = d.runA2;
        }

        DSP_INLINE Stereo loadPair (const Pair& p) noexcept { return Stereo::load_aligned (p.data()); }
        DSP_INLINE void storePair (Pair& p, Stereo x) noexcept { x.store_aligned (p.data()); }
        DSP_INLINE float left (Stereo x) noexcept { alignas (16) float p[4]; x.store_aligned (p); return p[0]; }
        DSP_INLINE float right (Stereo x) noexcept { alignas (16) float p[4]; x.store_aligned (p); return p[1]; }
    }

    //==========================================================================
    /** What a batch of frames makes ahead of their audio. */
    struct Ahead
    {
        // How far the chorus moves each tap's read point back, frame by frame.
        float modulationA[batchLength], modulationB[batchLength];

        // Each frame's EQ design where the LFO sweeps it or its boost glides.
        float b0[batchLength], b1[batchLength], b2[batchLength], a2[batchLength];

        // The corners while they glide (`cornersMove`), frame by frame.
        bool cornersMove = false;
        float highPassC0[batchLength], highPassC2[batchLength], lowPassWeight[batchLength];

        // The controls while they glide (`controlsMove`), a row each, and what follows from the
        // chorus amount and the EQ boost where those move.
        bool controlsMove = false, chorusDepthMoves = false, boostMoves = false;
        float control[ControlGlide::count][batchLength];
        float chorusDepth[batchLength];
    };

    /** The loop of one stretch: the state a frame changes, held where the compiler keeps it in
        registers, taken from the engine's state at the stretch's start and given back at its end. */
    template <class Arch, int shape>
    class Loop
    {
    public:
        using Stereo = kernel::Stereo;
        using F = Floats<Arch>;
        static constexpr int width = (int) F::size;

        Loop (EngineState& s, int stages) noexcept
            : state (s), control (s.control), timing (s.timing), fixedStages (stages),
              leak (s.control.dcLeak), compressorSpeed (s.timing.compressorSpeed),
              detectorC0 (s.timing.detectorC0), detectorC2 (s.timing.detectorC2),
              threshold (s.control.compThreshold)
        {
            takeCorners (s.highPassC0, s.highPassC2, s.lowPassWeight);
            auto& [injectedA, injectedB, restore, compressor, lowPass, highPass, bell] = memories;
            injectedA = s.lastInjected[0];
            injectedB = s.lastInjected[1];
            restore.memory = kernel::loadPair (s.restored);
            compressor.detector.lastOut = kernel::loadPair (s.detectorOut);
            compressor.detector.lastIn = kernel::loadPair (s.detectorIn);
            compressor.gain = kernel::loadPair (s.gain);
            lowPass.last = kernel::loadPair (s.lowPassLast);
            highPass.lastOut = kernel::loadPair (s.highPassOut);
            highPass.lastIn = kernel::loadPair (s.highPassIn);
            bell.x1 = kernel::loadPair (s.eqX1);
            bell.x2 = kernel::loadPair (s.eqX2);
            bell.y1 = kernel::loadPair (s.eqY1);
            bell.y2 = kernel::loadPair (s.eqY2);
        }

        void giveBack() noexcept
        {
            const auto& [injectedA, injectedB, restore, compressor, lowPass, highPass, bell] = memories;
            state.lastInjected[0] = injectedA;
            state.lastInjected[1] = injectedB;
            kernel::storePair (state.restored, restore.memory);
            kernel::storePair (state.detectorOut, compressor.detector.lastOut);
            kernel::storePair (state.detectorIn, compressor.detector.lastIn);
            kernel::storePair (state.gain, compressor.gain);
            kernel::storePair (state.lowPassLast, lowPass.last);
            kernel::storePair (state.highPassOut, highPass.lastOut);
            kernel::storePair (state.highPassIn, highPass.lastIn);
            kernel::storePair (state.eqX1, bell.x1);
            kernel::storePair (state.eqX2, bell.x2);
            kernel::storePair (state.eqY1, bell.y1);
            kernel::storePair (state.eqY2, bell.y2);
        }

        /** Frames first, first + 1, ... : the first always, each further one while fewer than
            `count` have run and `stop` is down. Returns how many ran. */
        int runFrames (const Frames& frames, int first, int count, const std::atomic<bool>& stop) noexcept
        {
            const auto more = [&stop] { return ! stop.load (std::memory_order_relaxed); };
            const int longest = chunkOf();
            const bool makesAhead = runs (chorusStage) || runs (lfoStage) || runs (controlGlideStage);
            const int most = makesAhead ? batchLength : longest;
            Ahead ahead;
            int done = 0;
            for (;;)
            {
                const int wanted = std::min (most, count - done);
                int n = 1;
                while (n < wanted && more())
                    ++n;

                if (! makesAhead)
                    runChunk (frames, first + done, n, ahead, 0);
                else
                {
                    makeAhead (ahead, n, done > 0);
                    for (int k = 0; k < n;)
                    {
                        const int length = std::min (longest, n - k);
                        runChunk (frames, first + done + k, length, ahead, k);
                        k += length;
                    }
                    if (ahead.controlsMove)
                        state.controlGlide.advance (ahead.control, n);
                }
                done += n;
                if (n < wanted || done == count || ! more())
                    return done;
            }
        }

    private:
        /** What the stages remember from frame to frame. */
        struct Memories
        {
            float injectedA, injectedB;   // what was injected into each line last
            Restore<Stereo> restore;
            Compressor<Stereo> compressor;
            OnePoleLowPass<Stereo> lowPass;
            FirstOrderHighPass<Stereo> highPass;
            PeakingEq<Stereo> bell;
        };

        /** A copy batch by batch: a copy of the whole goes through wide moves, which stall on
            the narrow stores just made to the same place. */
        static DSP_INLINE void copy (Memories& to, const Memories& from) noexcept
        {
            to.injectedA = from.injectedA;
            to.injectedB = from.injectedB;
            to.restore.memory = from.restore.memory;
            to.compressor.detector.lastIn = from.compressor.detector.lastIn;
            to.compressor.detector.lastOut = from.compressor.detector.lastOut;
            to.compressor.gain = from.compressor.gain;
            to.lowPass.last = from.lowPass.last;
            to.highPass.lastIn = from.highPass.lastIn;
            to.highPass.lastOut = from.highPass.lastOut;
            to.bell.x1 = from.bell.x1;
            to.bell.x2 = from.bell.x2;
            to.bell.y1 = from.bell.y1;
            to.bell.y2 = from.bell.y2;
        }

        /** Whether a stage runs: as the shape says for those that change it, as the stretch
            found them for the others. */
        DSP_INLINE bool runs (Stage stage) const noexcept
        {
            if constexpr (shape == kernel::bare)
                return false;
            else
                return (stage & kernel::shapeStages) != 0 ? (shape & stage) != 0 : (fixedStages & stage) != 0;
        }

        /** A chunk while the delays hold still and both taps, with the chorus taps' reach, lie
            more than a chunk behind the write position; otherwise a single frame. */
        int chunkOf() const noexcept
        {
            if constexpr ((shape & glideStage) != 0 && shape != kernel::bare)
                return 1;
            else
            {
                // Frame k of a chunk reads at most three samples after k - offset, and a chorus
                // offset is never shorter than the delay: it only adds to it.
                constexpr uint32_t reach = 3;
                const auto offset = [] (float delay) { return (uint32_t) std::max (delay, 1.0f); };
                const uint32_t nearest = std::min (offset (state.timeA.current), offset (state.timeB.current));
                return nearest >= (uint32_t) chunkLength + reach ? chunkLength : 1;
            }
        }

        //======================================================================
        // Control rate: a batch's values made ahead of its audio.

        /** The chorus modulations, EQ designs, gliding corners and controls of the next n
            frames (n <= batchLength); the corners step before the first of them too with
            `stepFirst`. */
        void makeAhead (Ahead& ahead, int n, bool stepFirst) noexcept
        {
            const bool chorus = runs (chorusStage), lfo = runs (lfoStage);
            ahead.controlsMove = runs (controlGlideStage) && state.controlGlide.running();
            ahead.chorusDepthMoves = ahead.controlsMove && chorus && state.controlGlide.moves (ControlGlide::chorusAmount);
            ahead.boostMoves = ahead.controlsMove && runs (eqStage) && state.controlGlide.moves (ControlGlide::eqBoost);
            if (ahead.controlsMove)
                glideControls (ahead, n);

            float chorusA[batchLength], chorusB[batchLength], lfo1[batchLength], lfo2[batchLength], lfo3[batchLength];
            stepPhases (n, chorus, lfo, chorusA, chorusB, lfo1, lfo2, lfo3);

            if (chorus)
                inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
                {
                    using T = decltype (lanes);
                    const T depth = ahead.chorusDepthMoves ? load<T> (ahead.chorusDepth + k) : splat<T> (timing.chorusDepth);
                    // A sine or cosine plus one, times the depth: never negative.
                    dsp::store (ahead.modulationA + k, (cosineOfPhase (load<T> (chorusA + k)) + 1.0f) * depth);
                    dsp::store (ahead.modulationB + k, (sineOfPhase (load<T> (chorusB + k)) + 1.0f) * depth);
                });

            float centre[batchLength];
            if (lfo)
                inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
                {
                    using T = decltype (lanes);
                    const T sweep = (sineOfPhase (load<T> (lfo1 + k)) + sineOfPhase (load<T> (lfo2 + k))) + sineOfPhase (load<T> (lfo3 + k));
                    const T swept = (sweep * control.lfoAmount) * 1.25f + 1.0f;
                    dsp::store (centre + k, clamp (swept * control.eqFrequency, splat<T> (kernel::lfoMinHz), splat<T> (kernel::lfoMaxHz)));
                });

            if (ahead.boostMoves)
            {
                if (! lfo)
                    std::fill (centre, centre + n, control.eqFrequency);
                designGliding (ahead, centre, n);
            }
            else if (lfo)
                designSweep (ahead, centre, n);

            ahead.cornersMove = runs (controlGlideStage) && state.cornerGlide.running && (n > 1 || stepFirst);
            if (ahead.cornersMove)
                glideCorners (ahead, n, stepFirst);
        }

        /** f (lanes, k) for the frames k of a row, as many at a time as the instruction set's
            floats take, the rest one by one (lanes is a batch of floats, or a float). */
        template <typename Step> static DSP_INLINE void inRows (int n, Step&& step) noexcept
        {
            int k = 0;
            for (; k + width <= n; k += width)
                step (F {}, k);
            for (; k < n; ++k)
                step (0.0f, k);
        }

        /** The next n frames' phases, as the chorus and the LFO read them: the chorus before its
            step, the LFO after. The phases of a stage that is off step by nothing. */
        void stepPhases (int n, bool chorus, bool lfo, float* chorusA, float* chorusB, float* lfo1, float* lfo2, float* lfo3) noexcept
        {
            state.chorusPhaseA = kernel::phasesFrom<Arch> (state.chorusPhaseA, chorus ? timing.chorusIncrementA : 0.0f, n, chorusA);
            state.chorusPhaseB = kernel::phasesFrom<Arch> (state.chorusPhaseB, chorus ? timing.chorusIncrementB : 0.0f, n, chorusB);
            float* const lfos[] = { lfo1, lfo2, lfo3 };
            for (int i = 0; i < 3; ++i)
            {
                const float increment = lfo ? control.lfoIncrements[i] : 0.0f;
                kernel::phasesFrom<Arch> (kernel::steppedPhase (state.lfoPhase[i], increment), increment, n, lfos[i]);
                state.lfoPhase[i] = lfos[i][n - 1];
            }
        }

        /** The bell's designs at the centres (n <= batchLength) and the design's gain, as many
            at a time as the floats take; the last one becomes the design in place. */
        void designSweep (Ahead& ahead, const float* centres, int n) noexcept
        {
            auto& eq = state.eq;
            beginDesign (timing.eqRate, control.eqGainDb, centres[n - 1]);
            const float amplitude = eq.amplitude;

            // Where the sweep holds at an end of its range, the centres and so their designs repeat.
            float lastCentre = -1.0f;
            Designed<float> last {};
            inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                using T = decltype (lanes);
                const T centre = load<T> (centres + k);
                if (all (centre == lastCentre))
                {
                    storeDesign (ahead, k, Designed<T> { {}, {}, {}, {}, {}, splat<T> (last.run0), splat<T> (last.run1),
                                                         splat<T> (last.run2), splat<T> (last.runA2) });
                    return;
                }
                const auto c = designOf (centre, splat<T> (amplitude));
                storeDesign (ahead, k, c);
                lastCentre = lastOf (centre);
                last = { lastOf (c.b0), lastOf (c.b1), lastOf (c.b2), lastOf (c.a0), lastOf (c.a2),
                         lastOf (c.run0), lastOf (c.run1), lastOf (c.run2), lastOf (c.runA2) };
            });
            kernel::keepDesign (eq, last);
        }

        /** The designs of n frames whose boost glides (5 dB a unit) at their centres; the design
            in place stays as it is. */
        void designGliding (Ahead& ahead, const float* centres, int n) noexcept
        {
            constexpr float ln10Over40 = 0.057564627f;   // 10^(gain / 40) = e^(gain · ln 10 / 40)
            const float* const boosts = ahead.control[ControlGlide::eqBoost];
            inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                using T = decltype (lanes);
                const T gain = 5.0f * load<T> (boosts + k);
                storeDesign (ahead, k, designOf (load<T> (centres + k), dsp::exp (gain * ln10Over40)));
            });
        }

        template <typename T> using Designed = EqDesigner::Design<T>;

        template <typename T> DSP_INLINE Designed<T> designOf (T frequency, T amplitude) const noexcept
        {
            return EqDesigner::design (timing.eqRate, frequency, amplitude);
        }

        template <typename T> DSP_INLINE void storeDesign (Ahead& ahead, int k, const Designed<T>& c) const noexcept
        {
            dsp::store (ahead.b0 + k, c.run0);
            dsp::store (ahead.b1 + k, c.run1);
            dsp::store (ahead.b2 + k, c.run2);
            dsp::store (ahead.a2 + k, c.runA2);
        }


        void beginDesign (float rate, float gainDb, float frequency) noexcept { kernel::beginDesign (state.eq, rate, gainDb, frequency); }

        /** The controls' values for the next n frames, and the chorus depth where it glides. */
        void glideControls (Ahead& ahead, int n) noexcept
        {
            state.controlGlide.lookAhead (ahead.control, n);
            if (ahead.chorusDepthMoves)
                for (int k = 0; k < n; ++k)   // as the timing's depth
                    ahead.chorusDepth[k] = (float) ((double) ahead.control[ControlGlide::chorusAmount][k] * 0.01 * timing.rate);
        }

        /** The corners' glide over the next n frames (n <= batchLength), as the processor's
            update would step them: both smoothers' next step before each frame while they have
            not arrived, the filters from the positions they reach, as many at a time as the
            floats take. A first frame that does not step keeps the filters it has. */
        void glideCorners (Ahead& ahead, int n, bool stepFirst) noexcept
        {
            auto& g = state.cornerGlide;
            constexpr float arrivedWithin = 0.001f;
            float highPassPosition[batchLength], lowPassPosition[batchLength];

            const auto farFromTargets = [&] (float highPass, float lowPass)
            {
                return std::abs (g.highPass.target - highPass) > arrivedWithin || std::abs (g.lowPass.target - lowPass) > arrivedWithin;
            };

            // Where both ramp evenly and the glide runs on to the last step, a row at a time
            // (frame k after k steps, or k + 1 with stepFirst; the glide's distances only shrink,
            // so running before the last step means running before every one).
            const int before = stepFirst ? 1 : 0, steps = n - 1 + before;
            float highStep, lowStep;
            if (g.running && steps > 0 && kernel::rampsEvenly (g.highPass, steps, highStep) && kernel::rampsEvenly (g.lowPass, steps, lowStep))
            {
                kernel::evenSteps<Arch> (g.highPass.current, highStep, before, n, highPassPosition);
                kernel::evenSteps<Arch> (g.lowPass.current, lowStep, before, n, lowPassPosition);
                if (n < 2 || farFromTargets (highPassPosition[n - 2], lowPassPosition[n - 2]))
                {
                    g.highPass.current = highPassPosition[n - 1];
                    g.lowPass.current = lowPassPosition[n - 1];
                    g.running = farFromTargets (g.highPass.current, g.lowPass.current);
                    designCorners (ahead, n, stepFirst, highPassPosition, lowPassPosition);
                    return;
                }
            }

            // Otherwise step by step, the smoothers in locals of their own (kept in registers).
            auto highPass = g.highPass, lowPass = g.lowPass;
            bool running = g.running;
            for (int k = 0; k < n; ++k)
            {
                if ((k > 0 || stepFirst) && running)
                {
                    highPass.next();
                    lowPass.next();
                    running = std::abs (highPass.target - highPass.current) > arrivedWithin
                           || std::abs (lowPass.target - lowPass.current) > arrivedWithin;
                }
                highPassPosition[k] = highPass.current;
                lowPassPosition[k] = lowPass.current;
            }
            g.highPass = highPass;
            g.lowPass = lowPass;
            g.running = running;
            designCorners (ahead, n, stepFirst, highPassPosition, lowPassPosition);
        }

        /** The filters at the corners' positions, as many frames at a time as the floats take.
            A first frame that does not step keeps the filters it has. */
        void designCorners (Ahead& ahead, int n, bool stepFirst, const float* highPassPosition, const float* lowPassPosition) noexcept
        {
            const float fs = state.cornerGlide.rate;
            inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                using T = decltype (lanes);
                const auto c = kernel::cornersAt (load<T> (highPassPosition + k), load<T> (lowPassPosition + k), fs);
                dsp::store (ahead.highPassC0 + k, c.highPassC0);
                dsp::store (ahead.highPassC2 + k, c.highPassC2);
                dsp::store (ahead.lowPassWeight + k, c.lowPassWeight);
            });

            if (! stepFirst)
            {
                ahead.highPassC0[0] = state.highPassC0;
                ahead.highPassC2[0] = state.highPassC2;
                ahead.lowPassWeight[0] = state.lowPassWeight;
            }
        }

        //======================================================================
        // Audio rate: a chunk of frames, stage by stage.

        struct Delays { float a, b; };

        /** Frames first .. first + n - 1 (n <= chunkLength) in three steps, each taking the
            frames in turn before the next starts: their reads and colouring, their saturation,
            their routing and mix. That gives the frames' results one after the other as long as
            no frame reads where an earlier one of the chunk writes, which chunkOf() sees to; a
            single frame always may. Their made-ahead values are the
            batch's from `offset` on. */
        DSP_INLINE void runChunk (const Frames& frames, int first, int n, const Ahead& ahead, int offset) noexcept
        {
            // The memories in locals of their own, which the compiler keeps in registers: as
            // members they would go through memory from frame to frame, each store and load
            // lengthening their chains.
            Memories m;
            copy (m, memories);
            Stereo y[chunkLength];
            Rows rows;
            const bool compress = runs (compressorStage), bell = runs (eqStage);
            const bool controlsGlide = runs (controlGlideStage) && ahead.controlsMove;
            const bool cornersGlide = runs (controlGlideStage) && ahead.cornersMove;

            // The LFO and a gliding boost give each frame a design of its own.
            const bool designed = runs (lfoStage) || (controlsGlide && ahead.boostMoves);
            const auto& run = state.eq.run;
            const EqDesign<Stereo> inPlace { Stereo (run[0]), Stereo (run[1]), Stereo (run[2]), Stereo (run[3]) };

            const float lowB = kernel::rightLowOf (frames);
            kernel::inFrameRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                using T = decltype (lanes);
                dsp::store (rows.inputA + k, kernel::heldInput (load<T> (frames.left + first + k), kernel::leftLow));
                dsp::store (rows.inputB + k, kernel::heldInput (load<T> (frames.rightIn + first + k), lowB));
            });
            readTaps (ahead, offset, n, y);

            // Restore and colour: the restore's, the compressor's and the filters' memories are
            // chains from frame to frame, and taken in one loop they run side by side.
            for (int k = 0; k < n; ++k)
            {
                const int f = offset + k;
                Stereo x = m.restore.process (y[k], leak);
                if (compress)
                    x = m.compressor.process (x, controlsGlide ? Stereo (ahead.control[ControlGlide::compThreshold][f]) : threshold,
                                              compressorSpeed, detectorC0, detectorC2);
                if (cornersGlide)
                    takeCorners (ahead, f);
                x = m.lowPass.process (x, lowWeight, lowHistory);
                x = m.highPass.process (x, highC0, highC1, highC2);
                if (bell)
                    x = designed ? m.bell.process (x, EqDesign<float> { ahead.b0[f], ahead.b1[f], ahead.b2[f], ahead.a2[f] })
                                 : m.bell.process (x, inPlace);
                y[k] = x;
            }
            if (cornersGlide)
                keepCorners (ahead, offset + n - 1);

            // From here on nothing chains from frame to frame but the injected values: the
            // channels go in rows of frames.
            kernel::inFrameRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                if constexpr (isBatch<decltype (lanes)>)
                {
                    Stereo a, b;
                    kernel::toRows (y + k, a, b);
                    a.store_unaligned (rows.tapA + k);
                    b.store_unaligned (rows.tapB + k);
                }
                else
                {
                    rows.tapA[k] = kernel::left (y[k]);
                    rows.tapB[k] = kernel::right (y[k]);
                }
            });
            saturate (rows.tapA, n);
            saturate (rows.tapB, n);
            kernel::inFrameRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                routeAndMix<decltype (lanes)> (frames, first, k, offset, ahead, controlsGlide, rows, m);
            });
            state.writeIndex = (state.writeIndex + (uint32_t) n) & lineMask;
            copy (memories, m);
        }

        /** A chunk's input and saturated taps, a row of frames for each channel. */
        struct Rows
        {
            alignas (16) float inputA[chunkLength];
            alignas (16) float inputB[chunkLength];
            alignas (16) float tapA[chunkLength];
            alignas (16) float tapB[chunkLength];
        };

        /** The taps' reads of the chunk's frames: while the delays hold still, where a row's
            samples lie side by side in each line, as rows; otherwise frame by frame. */
        DSP_INLINE void readTaps (const Ahead& ahead, int offset, int n, Stereo* reads) noexcept
        {
            const bool chorus = runs (chorusStage);
            int k = 0;
            if (! runs (glideStage))
            {
                const Delays delays = nextDelays();
                for (; k + kernel::rowLength <= n; k += kernel::rowLength)
                {
                    const uint32_t position = state.writeIndex + (uint32_t) k;
                    const bool asRows = chorus ? readChorusRows (ahead.modulationA + offset + k, ahead.modulationB + offset + k, delays, position, reads + k)
                                               : readPlainRows (delays, position, reads + k);
                    if (! asRows)
                        for (int j = k; j < k + kernel::rowLength; ++j)
                            reads[j] = readOne (ahead, offset + j, delays, state.writeIndex + (uint32_t) j);
                }
            }
            for (; k < n; ++k)
                reads[k] = readOne (ahead, offset + k, nextDelays(), state.writeIndex + (uint32_t) k);
        }

        DSP_INLINE Stereo readOne (const Ahead& ahead, int f, Delays delays, uint32_t position) const noexcept
        {
            return runs (chorusStage) ? readChorus (ahead.modulationA[f], ahead.modulationB[f], delays, position)
                                      : readPlain (delays, position);
        }

        /** The delays of the next frame: the glides stepped where they run. */
        DSP_INLINE Delays nextDelays() noexcept
        {
            float delayA = state.timeA.current, delayB = state.timeB.current;
            if (runs (glideStage))
            {
                if (state.glidesSettled)
                {
                    state.timeA.current = state.targetSamplesA;
                    state.timeB.current = state.targetSamplesB;
                    state.glidesSettled = false;
                }
                delayA = glide (state.timeA, state.targetSamplesA);
                delayB = glide (state.timeB, state.targetSamplesB);
            }
            return { std::max (delayA, 1.0f), std::max (delayB, 1.0f) };
        }

        static DSP_INLINE float glide (juce::ValueSmoother& smoother, float target) noexcept
        {
            smoother.target = target;
            if (std::abs (smoother.target - smoother.current) > kernel::jumpThreshold)
                smoother.current = smoother.target;
            return smoother.next();
        }

        /** The plain read: whole samples back, the delay's fraction dropped. */
        DSP_INLINE Stereo readPlain (Delays delays, uint32_t position) const noexcept
        {
            return kernel::pairOf (state.lineA[(position - (uint32_t) delays.a) & lineMask],
                                   state.lineB[(position - (uint32_t) delays.b) & lineMask]);
        }

        /** The chorus read: the cubic through samples two apart around each tap's read point,
            moved back by the modulation; never ahead of the write position. */
        DSP_INLINE Stereo readChorus (float modulationA, float modulationB, Delays delays, uint32_t position) const noexcept
        {
            // A modulation is never negative (a cosine or sine plus one, times the depth), so
            // truncation gives its floor.
            const int32_t wholeA = (int32_t) modulationA, wholeB = (int32_t) modulationB;
            const uint32_t atA = position - (uint32_t) kernel::chorusOffset (wholeA, delays.a);
            const uint32_t atB = position - (uint32_t) kernel::chorusOffset (wholeB, delays.b);
            const auto sample = [] (const float* line, uint32_t at) { return line[at & lineMask]; };
            const Stereo y0 = kernel::pairOf (sample (state.lineA, atA - 3), sample (state.lineB, atB - 3));
            const Stereo y1 = kernel::pairOf (sample (state.lineA, atA - 1), sample (state.lineB, atB - 1));
            const Stereo y2 = kernel::pairOf (sample (state.lineA, atA + 1), sample (state.lineB, atB + 1));
            const Stereo y3 = kernel::pairOf (sample (state.lineA, atA + 3), sample (state.lineB, atB + 3));
            const Stereo d = kernel::pairOf ((float) wholeA - modulationA, (float) wholeB - modulationB);
            return chorusCubic (d, y0, y1, y2, y3);
        }

        /** readPlain() of a row of frames from `position` on, unless a run wraps. */
        DSP_INLINE bool readPlainRows (Delays delays, uint32_t position, Stereo* reads) const noexcept
        {
            const uint32_t startA = position - (uint32_t) delays.a, startB = position - (uint32_t) delays.b;
            if (! kernel::inside (startA, kernel::rowLength) || ! kernel::inside (startB, kernel::rowLength))
                return false;
            kernel::toPairs (Stereo::load_unaligned (state.lineA + (startA & lineMask)),
                             Stereo::load_unaligned (state.lineB + (startB & lineMask)), reads);
            return true;
        }

        /** readChorus() of a row of frames from `position` on, where each tap's offset is the
            same for the row and its samples do not wrap: each tap's four samples are then runs. */
        DSP_INLINE bool readChorusRows (const float* modulationsA, const float* modulationsB, Delays delays, uint32_t position, Stereo* reads) const noexcept
        {
            using kernel::Whole;
            const Stereo mA = Stereo::load_unaligned (modulationsA), mB = Stereo::load_unaligned (modulationsB);
            const Whole wholeA = xsimd::batch_cast<int32_t> (mA), wholeB = xsimd::batch_cast<int32_t> (mB);
            const Whole offsetA = kernel::chorusOffset (wholeA, delays.a), offsetB = kernel::chorusOffset (wholeB, delays.b);
            const int32_t firstA = offsetA.get (0), firstB = offsetB.get (0);
            if (! xsimd::all (offsetA == Whole (firstA)) || ! xsimd::all (offsetB == Whole (firstB)))
                return false;

            // Frame j's samples lie at (position + j - offset) - 3, - 1, + 1 and + 3.
            const uint32_t startA = position - (uint32_t) firstA - 3, startB = position - (uint32_t) firstB - 3;
            constexpr uint32_t span = kernel::rowLength + 6;
            if (! kernel::inside (startA, span) || ! kernel::inside (startB, span))
                return false;
            const auto tap = [] (const float* run, Stereo d) DSP_INLINE_LAMBDA
            {
                return chorusCubic (d, Stereo::load_unaligned (run), Stereo::load_unaligned (run + 2),
                                    Stereo::load_unaligned (run + 4), Stereo::load_unaligned (run + 6));
            };
            kernel::toPairs (tap (state.lineA + (startA & lineMask), xsimd::batch_cast<float> (wholeA) - mA),
                             tap (state.lineB + (startB & lineMask), xsimd::batch_cast<float> (wholeB) - mB), reads);
            return true;
        }

        /** The filters' coefficients as batches. */
        DSP_INLINE void takeCorners (float highPassC0, float highPassC2, float lowPassWeight) noexcept
        {
            lowWeight = Stereo (lowPassWeight);
            lowHistory = Stereo (1.0f - lowPassWeight);
            highC0 = Stereo (highPassC0);
            highC1 = Stereo (-highPassC0);
            highC2 = Stereo (highPassC2);
        }

        /** Frame f's gliding corners; and where a chunk ends, the state's. */
        DSP_INLINE void takeCorners (const Ahead& ahead, int f) noexcept
        {
            takeCorners (ahead.highPassC0[f], ahead.highPassC2[f], ahead.lowPassWeight[f]);
        }
        DSP_INLINE void keepCorners (const Ahead& ahead, int f) noexcept
        {
            state.highPassC0 = ahead.highPassC0[f];
            state.highPassC2 = ahead.highPassC2[f];
            state.lowPassWeight = ahead.lowPassWeight[f];
        }

        /** The saturator over a channel's frames, as many at a time as the floats take. */
        static DSP_INLINE void saturate (float* y, int n) noexcept
        {
            inRows (n, [&] (auto lanes, int k) DSP_INLINE_LAMBDA
            {
                using T = decltype (lanes);
                dsp::store (y + k, Saturator::process (load<T> (y + k)));
            });
        }

        /** The taps of a row of frames from k on, or of frame k, routed back into the lines
            with the input, and mixed into the output. */
        template <typename T>
        DSP_INLINE void routeAndMix (const Frames& frames, int first, int k, int offset, const Ahead& ahead, bool controlsGlide,
                                     const Rows& rows, Memories& m) noexcept
        {
            const auto gain = [&] (int row, float value) DSP_INLINE_LAMBDA
            {
                return controlsGlide ? load<T> (ahead.control[row] + offset + k) : splat<T> (value);
            };
            const T input = gain (ControlGlide::inputGain, control.inputGain), feedback = gain (ControlGlide::feedbackGain, control.feedbackGain);
            const T stereoWidth = gain (ControlGlide::width, control.width), wet = gain (ControlGlide::wetGain, control.wetGain);
            const T dry = gain (ControlGlide::dryGain, control.dryGain);
            const T inA = load<T> (rows.inputA + k), inB = load<T> (rows.inputB + k);

            // Cross-fed modes swap the taps, the reversed ones invert the loop.
            const auto mode = control.modeIndex;
            const bool crossFed = mode == 2 || mode == 4;
            const float sign = (mode == 3 || mode == 5) ? -1.0f : 1.0f;
            const T a = load<T> ((crossFed ? rows.tapB : rows.tapA) + k), b = load<T> ((crossFed ? rows.tapA : rows.tapB) + k);

            // Each line holds the negated first difference of what is injected; the restore undoes it.
            const T injectA = a * feedback * sign + input * inA, injectB = b * feedback * sign + input * inB;
            const uint32_t position = state.writeIndex + (uint32_t) k;
            kernel::storeToLine (state.lineA, position, kernel::lagged (m.injectedA, injectA) - injectA);
            kernel::storeToLine (state.lineB, position, kernel::lagged (m.injectedB, injectB) - injectB);
            m.injectedA = lastOf (injectA);
            m.injectedB = lastOf (injectB);

            // Mid plus and minus side: b + a is a + b, and (b - a) * stereoWidth the side negated.
            const T mid = a + b;
            dsp::store (frames.left + first + k, (mid + (a - b) * stereoWidth) * 0.5f * wet + dry * inA);
            if (frames.stereoOut)
                dsp::store (frames.right + first + k, (mid + (b - a) * stereoWidth) * 0.5f * wet + dry * inB);
        }

        EngineState& state;
        const Controls& control;
        const Timing& timing;
        const int fixedStages;

        // The controls of the stretch as batches, but where they glide frame by frame.
        const Stereo leak, compressorSpeed, detectorC0, detectorC2, threshold;
        Stereo lowWeight, lowHistory, highC0, highC1, highC2;

        Memories memories;

    };

    template <class Arch>
    int Kernel<Arch>::run (EngineState& state, const Frames& frames, int first, int count, int stages, const std::atomic<bool>& stop) noexcept
    {
        const auto stretch = [&] (auto shape) DSP_INLINE_LAMBDA
        {
            constexpr int s = decltype (shape)::value;
            if constexpr ((s & glideStage) == 0 || s == kernel::bare)
            {
                state.timeA.target = state.targetSamplesA;   // where a glide step would have put them
                state.timeB.target = state.targetSamplesB;
            }
            Loop<Arch, s> loop (state, stages);
            const int done = loop.runFrames (frames, first, count, stop);
            loop.giveBack();
            return done;
        };

        if (stages == 0)
            return stretch (std::integral_constant<int, kernel::bare> {});
        switch (stages & kernel::shapeStages)
        {
            case 0:           return stretch (std::integral_constant<int, 0> {});
            case glideStage:  return stretch (std::integral_constant<int, glideStage> {});
            case chorusStage: return stretch (std::integral_constant<int, chorusStage> {});
            default:          return stretch (std::integral_constant<int, glideStage | chorusStage> {});
        }
    }
}
