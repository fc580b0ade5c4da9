#pragma once

#include "framework/AudioProcessorTavrox.h"
#include "framework/ValueSmoother.h"
#include "delay/ColouringStages.h"
#include "delay/DelayLine.h"

/** The parameter values the engine is updated from: normalised values (0..1),
    the two choice indices, and the glided positions of the two filter corners. */
struct DelaySettings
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

/** Two delay taps in a feedback loop with the colouring stages inside it.
    update() turns settings into controls and coefficients; process() runs one
    frame with only those, the processing rate and the bar length. */
class DelayEngine
{
public:
    using StereoSample = juce::StereoSample;

    enum Units { sixteenths = 0, tenthSixteenths = 1, seconds = 2, milliseconds = 3 };

    /** Controls cooked by update(). */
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
        float chorusRate = 0.5f;   // no parameter sets it
        float compThreshold = 1.0f;
        float eqBoost = 0.0f;
        float eqFrequency = 100.0f;
        float lfoAmount = 0.0f;
        float lfoIncrement = 0.0f;
    };

    DelayEngine();

    void update (const DelaySettings& settings, double fs);

    /** Silences the loop and returns every running state to where a new engine starts,
        except that the delay glides start at their targets: the same input then gives
        the same output whatever was played before. Costs one clear of each line. */
    void reset() noexcept;

    /** One frame. bar is the length of a bar in samples (0 without a tempo). */
    StereoSample process (StereoSample input, double fs, float bar) noexcept;

    /** The delay in samples that a time setting asks for in the given units (the value
        1..16 and its rounding), held at the longest the line can give; 0 for indices
        without a unit. */
    static float delayTarget (int units, int32_t rounded, float value, double fs, float bar) noexcept;

    /** Glide of delay changes within the jump threshold: 1000 samples in half a second. */
    static float delayGlideStep (double fs) noexcept { return (float) (2000.0 / fs); }

    const Controls& controls() const noexcept { return control; }
    const DelayLine& lineA() const noexcept { return delayLineA; }
    const DelayLine& lineB() const noexcept { return delayLineB; }
    uint32_t writePosition() const noexcept { return writeIndex; }
    float delayA() const noexcept { return timeSmootherA.current; }
    float delayB() const noexcept { return timeSmootherB.current; }
    float lastInjectionA() const noexcept { return lastInjectedA; }
    float lastInjectionB() const noexcept { return lastInjectedB; }
    const Compressor& compressorStage() const noexcept { return compressor; }
    const OnePoleLowPass& lowPassFilter() const noexcept { return lowPass; }
    const FirstOrderHighPass& highPassFilter() const noexcept { return highPass; }
    const PeakingEq& peakingEq() const noexcept { return peakEq; }

private:
    // Stages of one frame, in signal order.
    void updateDelayTargets (double fs, float bar) noexcept;
    static float glide (juce::ValueSmoother& smoother, float target) noexcept;
    FilterPair readPlain (float delayA, float delayB) const noexcept;
    FilterPair readChorus (float delayA, float delayB, double fs) noexcept;
    FilterPair restore (FilterPair read) noexcept;
    FilterPair colour (FilterPair y, double fs) noexcept;
    void modulateEq (double fs) noexcept;
    FilterPair equalise (FilterPair y) noexcept;
    static FilterPair saturate (FilterPair y) noexcept;

    Controls control;

    // Delay times
    juce::ValueSmoother timeSmootherA, timeSmootherB;
    float targetSamplesA = 0.0f;
    float targetSamplesB = 0.0f;
    bool glidesSettled = false;   // after a reset the next targets are taken at once

    // Lines, with the leaky integrators that restore what they hold
    DelayLine delayLineA, delayLineB;
    uint32_t writeIndex = 0;
    float lastInjectedA = 0.0f, lastInjectedB = 0.0f;
    float restoreA = 0.0f, restoreB = 0.0f;

    // Chorus reader
    float chorusPhaseA = 0.0f, chorusPhaseB = 0.0f;

    // Compressor
    Compressor compressor;

    // Filters
    OnePoleLowPass lowPass;
    FirstOrderHighPass highPass;

    // EQ boost and its LFO
    PeakingEq peakEq;
    float lfoPhase1 = 0.0f, lfoPhase2 = 0.0f, lfoPhase3 = 0.0f;
};
