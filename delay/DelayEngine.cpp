#include "delay/DelayEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double sqrtTen = 3.162277936935425;

    constexpr float lnForty = 3.6888795f;

    // The LFO's three sines turn at these multiples of its speed.
    constexpr float lfoRatios[3] = { 3.42f, 4.0f, 4.73f };

    // Holds a delay at the longest the line can give; a broken target gives none.
    inline float limitDelay (float samples) noexcept
    {
        if (! (samples >= 0.0f))
            return 0.0f;
        return std::min (samples, DelayLine::longestDelay);
    }
}

DelayEngine::DelayEngine()
{
    ringA = delayLineA.view();
    ringB = delayLineB.view();
    timeSmootherA.current = timeSmootherA.target = 0.0f;
    timeSmootherB.current = timeSmootherB.target = 0.0f;
}

void DelayEngine::cookControls (const DelaySettings& s, double fs)
{
    const auto fsFloat = (float) fs;
    auto& c = control;

    // Send, blend and loop gains
    const double in = (double) s.input;
    c.inputGain = (float) (sqrtTen * (in * in * in));
    c.width = s.stereo;
    c.wetGain = std::sqrt (s.mix);
    c.dryGain = std::sqrt (1.0f - s.mix);
    c.feedbackGain = 1.1f * s.feedback;

    // Routing and delay times
    c.unitsIndex = (int16_t) s.unitsIndex;
    c.modeIndex = (int16_t) s.modeIndex;
    const float timeB = c.modeIndex == 0 ? s.timeA : s.timeB;   // "Link A-B": tap B follows tap A
    c.timeAValue = 1.0f + 15.0f * s.timeA;
    c.timeBValue = 1.0f + 15.0f * timeB;
    c.timeARounded = (int32_t) std::lround (c.timeAValue);
    c.timeBRounded = (int32_t) std::lround (c.timeBValue);
    c.dcLeak = (float) (1.0 - 100.0 / fs);

    timeSmootherA.rampMode = timeSmootherB.rampMode = 0;
    timeSmootherA.step = timeSmootherB.step = delayGlideStep (fs);

    setFilters (s.highPassPosition, s.lowPassPosition, fsFloat);

    // Chorus, compressor, EQ and LFO
    c.chorusAmount = s.chorus;
    c.chorusSpeed = std::pow (2.0f, 10.0f * c.chorusRate) * 0.0000018f;
    c.compThreshold = std::pow (10.0f, s.comp * -80.0f * 0.025f);
    c.eqBoost = 6.0f * s.eqBoost - 3.0f;
    c.eqGainDb = 5.0f * c.eqBoost;
    c.eqFrequency = std::exp (s.eqFrequency * lnForty + lnHundred);
    c.lfoAmount = s.lfoAmount;
    const auto lfoIncrement = (float) ((double) std::exp (4.382227f * s.lfoSpeed - 2.9959323f) / fs);
    for (int i = 0; i < 3; ++i)
        c.lfoIncrements[i] = lfoRatios[i] * lfoIncrement;

    // What the frames apply at once glides there, but after a reset.
    const ControlGlide::Values glided { c.inputGain, c.wetGain, c.dryGain, c.feedbackGain, c.width,
                                        c.chorusAmount, c.compThreshold, c.eqBoost };
    if (controlsJump)
        controlGlide.jumpTo (glided);
    else
        controlGlide.glideTo (glided, ControlGlide::framesAt (fs));
    controlsJump = false;
}

void DelayEngine::finishUpdate (const DelaySettings& s, double fs)
{
    compressor.setRate ((float) fs);

    cookTiming();

    lastSettings = s;
    lastUpdateRate = fs;
}

bool DelayEngine::differsOnlyInFilters (const DelaySettings& s, double fs) const noexcept
{
    const auto& l = lastSettings;
    return lastUpdateRate > 0.0 && fs == lastUpdateRate
        && s.input == l.input && s.stereo == l.stereo && s.mix == l.mix && s.feedback == l.feedback
        && s.timeA == l.timeA && s.timeB == l.timeB && s.modeIndex == l.modeIndex && s.unitsIndex == l.unitsIndex
        && s.eqBoost == l.eqBoost && s.eqFrequency == l.eqFrequency && s.lfoAmount == l.lfoAmount
        && s.lfoSpeed == l.lfoSpeed && s.chorus == l.chorus && s.comp == l.comp;
}

// Everything else an update computes follows from what has not changed. The EQ it would
// design at its centre is either the design in place (LFO off) or replaced by the LFO's
// before the filter next runs (LFO on).
void DelayEngine::moveFilters (const DelaySettings& s) noexcept
{
    setFilters (s.highPassPosition, s.lowPassPosition, (float) lastUpdateRate);
}

void DelayEngine::reset() noexcept
{
    delayLineA.clear();
    delayLineB.clear();
    writeIndex = 0;
    lastInjected = restored = FilterPair {};
    chorusPhaseA = chorusPhaseB = 0.0f;
    compressor.clear();
    lowPass.clear();
    highPass.clear();
    peakEq.clear();
    lfoPhase1 = lfoPhase2 = lfoPhase3 = 0.0f;
    targetSamplesA = targetSamplesB = 0.0f;
    timeSmootherA.current = timeSmootherA.target = 0.0f;
    timeSmootherB.current = timeSmootherB.target = 0.0f;
    glidesSettled = true;
    controlGlide.jumpTo (controlGlide.target);
    controlsJump = true;

    // The cooked timing stays valid; the targets it gave are taken again.
    cookTiming();
}

//==============================================================================
void DelayEngine::cookTiming() noexcept
{
    const double fs = timing.rate;
    if (! (fs > 0.0))
        return;   // no frame has been given a rate yet

    timing.chorusDepth = (float) ((double) control.chorusAmount * 0.01 * fs);
    timing.chorusIncrementA = (float) ((double) control.chorusSpeed * (44100.0 / fs));
    timing.chorusIncrementB = 0.973f * timing.chorusIncrementA;
    timing.compressorSpeed = (float) (10.0 / fs);
    timing.eqRate = (float) fs;

    updateDelayTargets();
}

void DelayEngine::updateDelayTargets() noexcept
{
    if (control.unitsIndex < sixteenths || control.unitsIndex > milliseconds)
        return;   // indices without a unit keep the last targets

    const auto& c = control;
    targetSamplesA = delayTarget (c.unitsIndex, c.timeARounded, c.timeAValue, timing.rate, timing.bar);
    targetSamplesB = delayTarget (c.unitsIndex, c.timeBRounded, c.timeBValue, timing.rate, timing.bar);
}

float DelayEngine::delayTarget (int units, int32_t rounded, float value, double fs, float bar) noexcept
{
    switch (units)
    {
        case sixteenths:      return limitDelay (((float) rounded * bar) * 0.0625f);
        case tenthSixteenths: return limitDelay ((bar * value) * 0.00625f);
        case seconds:         return limitDelay ((float) ((double) value * fs));
        case milliseconds:    return limitDelay ((float) ((double) value * fs * 0.001));
        default:              return 0.0f;
    }
}
