#pragma once

// What the echo loop keeps from one frame to the next, as plain data: the update cooks the
// controls into it on the host's thread of updates, the kernels (Kernel.h), compiled once for
// each instruction set, run frames on it. Nothing here computes.

#include "delay/dsp/ControlGlide.h"
#include "framework/ValueSmoother.h"

#include <array>
#include <cstdint>

namespace dsp
{
    /** The lines' length, a power of two so that every position wraps with a mask; also the
        longest delay a read can give (the slot about to be overwritten). */
    constexpr uint32_t lineLength = 1u << 20;
    constexpr uint32_t lineMask = lineLength - 1;

    /** The parameter values the engine is updated from: normalised values (0..1), the two
        choice indices, and the glided positions of the two filter corners. */
    struct Settings
    {
        float input = 0.681292f;
        float stereo = 0.7f;
        float mix = 0.3f;
        float feedback = 30.0f / 110.0f;
        float timeA = 0.1875f;
        float timeB = 0.125f;
        int modeIndex = 2;
        int unitsIndex = 0;
        float highPassPosition = 0.0f;   // the smoothed hp_freq value
        float lowPassPosition = 1.0f;    // the smoothed lp_freq value
        float eqBoost = 0.5f;
        float eqFrequency = 0.5f;
        float lfoAmount = 0.0f;
        float lfoSpeed = 0.5f;
        float chorus = 0.0f;
        float comp = 0.0f;
    };

    /** The controls an update cooks from the settings. */
    struct Controls
    {
        float inputGain = 0.0f;
        float wetGain = 0.0f;
        float dryGain = 0.0f;
        float feedbackGain = 0.0f;
        float width = 0.0f;
        int16_t unitsIndex = 0;
        int16_t modeIndex = 0;
        float timeAValue = 1.0f;
        float timeBValue = 1.0f;
        int32_t timeARounded = 1;
        int32_t timeBRounded = 1;
        float dcLeak = 0.0f;

        float chorusAmount = 0.0f;
        float chorusRate = 0.5f;    // no parameter sets it
        float chorusSpeed = 0.0f;   // radians per sample at 44.1 kHz
        float compThreshold = 1.0f;
        float eqBoost = 0.0f;
        float eqGainDb = 0.0f;
        float eqFrequency = 100.0f;
        float lfoAmount = 0.0f;
        float lfoIncrements[3] {};   // the LFO's three sines' steps per sample
    };

    /** What the frames take from the processing rate and the bar length. */
    struct Timing
    {
        double rate = 0.0;             // 0 until the first setTiming()
        float bar = 0.0f;              // samples
        float chorusDepth = 0.0f;      // samples
        float chorusIncrementA = 0.0f;
        float chorusIncrementB = 0.0f;
        float compressorSpeed = 0.0f;  // 10 / fs
        float eqRate = 0.0f;
        float detectorC0 = 1.0f, detectorC2 = 0.0f;   // the compressor's 400 Hz detector
    };

    /** Both channels of one frame, left in lane 0 and right in lane 1, as the kernels load a
        batch of floats from it; the lanes beyond are free. */
    using Pair = std::array<float, 4>;

    /** The bell's design in place: its coefficients, normalised as the filter runs them, what
        it was made for (a request equal to it makes nothing) and the gain's amplitude for the
        gain it was computed for. */
    struct EqState
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a2 = 0.0f;
        float run[4] { 1.0f, 0.0f, 0.0f, 0.0f };   // b0, b1 (a1), b2, a2 over a0
        float designRate = 0.0f, designFrequency = 0.0f, designGain = 0.0f;
        bool active = false;           // the gain differs from 0 dB by more than 0.02 dB
        float amplitudeGain = 0.0f;    // the gain amplitude was computed for
        bool amplitudeKnown = false;
        float amplitude = 1.0f;        // 10^(gain / 40)
    };

    /** The filter corners' glides, as the processor's parameter smoothers run them (one step
        each per frame towards the parameter values), for a stretch to carry on. They end
        where the parameters' own isSmoothing() says they have arrived. */
    struct CornerGlide
    {
        juce::ValueSmoother highPass, lowPass;
        float rate = 0.0f;
        bool running = false;
    };

    /** A block's frames as the engine reads and writes them: the input channels (the right one
        the left again for a mono input) and whether the output has a right channel. */
    struct Frames
    {
        float* left;
        float* right;
        const float* rightIn;
        bool stereoOut;
    };

    /** The stages a stretch finds running and keeps for all its frames. */
    enum Stage : int
    {
        glideStage = 1, chorusStage = 2, compressorStage = 4, lfoStage = 8, eqStage = 16,
        controlGlideStage = 32    // the filter corners or the controls glide, frame by frame
    };

    struct EngineState
    {
        Controls control;
        Timing timing;

        // The delay times' glides: their targets in samples, and whether the next ones are
        // taken at once (after a reset).
        juce::ValueSmoother timeA, timeB;
        float targetSamplesA = 0.0f, targetSamplesB = 0.0f;
        bool glidesSettled = false;

        // The lines, their write position, what was injected last and the restore's memory.
        float* lineA = nullptr;
        float* lineB = nullptr;
        uint32_t writeIndex = 0;
        alignas (16) Pair lastInjected {};
        alignas (16) Pair restored {};

        // The chorus's two phases and the LFO's three.
        float chorusPhaseA = 0.0f, chorusPhaseB = 0.0f;
        float lfoPhase[3] {};

        // The compressor, the filters and the bell.
        alignas (16) Pair detectorOut {}, detectorIn {}, gain {};
        alignas (16) Pair lowPassLast {};
        alignas (16) Pair highPassOut {}, highPassIn {};
        alignas (16) Pair eqX1 {}, eqX2 {}, eqY1 {}, eqY2 {};
        float lowPassWeight = 1.0f, highPassC0 = 1.0f, highPassC2 = 0.0f;   // the history weight and c1 follow
        EqState eq;

        CornerGlide cornerGlide;
        ControlGlide controlGlide;
        bool controlsJump = true;   // the next update takes the controls at once
    };
}
