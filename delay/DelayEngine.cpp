#include "delay/DelayEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double sqrtTen = 3.162277936935425;
    constexpr float jumpThreshold = 1000.0f;   // larger delay changes move at once
    constexpr float restoredLimit = 20.0f;
    constexpr float chorusThreshold = 0.002f;
    constexpr float compressorOnBelow = 0.99f;
    constexpr float eqBoostDeadZone = 0.1f;
    constexpr float phaseWrap = 31.41593f;
    constexpr float halfPi = 1.5707963705062866f;

    constexpr float lnHundred = 4.6051702f;
    constexpr float lnTwenty = 2.9957323f;
    constexpr float lnTwoHundred = 5.2983174f;
    constexpr float lnForty = 3.6888795f;
    constexpr float twoPi = 6.283186f;
    constexpr float lfoMinHz = 40.0f;
    constexpr float lfoMaxHz = 18000.0f;

    // Chorus taps lie two samples apart around the read point; keeping the whole
    // span behind the write position means only this pass's samples are read.
    constexpr int32_t chorusNearest = 4;
    constexpr int32_t chorusFarthest = (int32_t) DelayLine::length - 3;

    inline float wrapPhase (float phase) noexcept
    {
        return phase > phaseWrap ? phase - phaseWrap : phase;
    }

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
    timeSmootherA.current = timeSmootherA.target = 0.0f;
    timeSmootherB.current = timeSmootherB.target = 0.0f;
}

void DelayEngine::update (const DelaySettings& s, double fs)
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

    // Filters
    const float highPassHz = std::exp (s.highPassPosition * lnHundred + lnTwenty);
    highPass.setCorner (highPassHz * twoPi, fsFloat);
    const float lowPassHz = std::exp (s.lowPassPosition * lnHundred + lnTwoHundred);
    lowPass.setWeight (4.0f * lowPassHz / fsFloat);

    // Chorus, compressor, EQ and LFO
    c.chorusAmount = s.chorus;
    c.compThreshold = std::pow (10.0f, s.comp * -80.0f * 0.025f);
    c.eqBoost = 6.0f * s.eqBoost - 3.0f;
    c.eqFrequency = std::exp (s.eqFrequency * lnForty + lnHundred);
    c.lfoAmount = s.lfoAmount;
    c.lfoIncrement = (float) ((double) std::exp (4.382227f * s.lfoSpeed - 2.9959323f) / fs);

    peakEq.design (fsFloat, 5.0f * c.eqBoost, c.eqFrequency);
    compressor.setRate (fsFloat);
}

void DelayEngine::reset() noexcept
{
    delayLineA.clear();
    delayLineB.clear();
    writeIndex = 0;
    lastInjectedA = lastInjectedB = 0.0f;
    restoreA = restoreB = 0.0f;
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
}

juce::StereoSample DelayEngine::process (StereoSample input, double fs, float bar) noexcept
{
    updateDelayTargets (fs, bar);
    if (glidesSettled)
    {
        timeSmootherA.current = targetSamplesA;
        timeSmootherB.current = targetSamplesB;
        glidesSettled = false;
    }
    const float delayA = std::max (glide (timeSmootherA, targetSamplesA), 1.0f);
    const float delayB = std::max (glide (timeSmootherB, targetSamplesB), 1.0f);

    const FilterPair read = control.chorusAmount < chorusThreshold ? readPlain (delayA, delayB)
                                                                   : readChorus (delayA, delayB, fs);
    const FilterPair coloured = colour (restore (read), fs);

    // Routing: cross-fed modes swap the taps, the reversed ones invert the loop.
    const auto mode = control.modeIndex;
    const bool crossFed = mode == 2 || mode == 4;
    const float sign = (mode == 3 || mode == 5) ? -1.0f : 1.0f;
    const float a = crossFed ? coloured.right : coloured.left;
    const float b = crossFed ? coloured.left : coloured.right;

    // Each line holds the negated first difference of what is injected; restore() undoes it.
    const float injectA = a * control.feedbackGain * sign + control.inputGain * input.left;
    const float injectB = b * control.feedbackGain * sign + control.inputGain * input.right;
    delayLineA[writeIndex] = lastInjectedA - injectA;
    delayLineB[writeIndex] = lastInjectedB - injectB;
    lastInjectedA = injectA;
    lastInjectedB = injectB;

    const float side = (a - b) * control.width;
    StereoSample out;
    out.left = ((a + b) + side) * 0.5f * control.wetGain + control.dryGain * input.left;
    out.right = ((a + b) - side) * 0.5f * control.wetGain + control.dryGain * input.right;

    writeIndex = (writeIndex + 1) & DelayLine::mask;
    return out;
}

//==============================================================================
void DelayEngine::updateDelayTargets (double fs, float bar) noexcept
{
    if (control.unitsIndex < sixteenths || control.unitsIndex > milliseconds)
        return;   // indices without a unit keep the last targets

    targetSamplesA = delayTarget (control.unitsIndex, control.timeARounded, control.timeAValue, fs, bar);
    targetSamplesB = delayTarget (control.unitsIndex, control.timeBRounded, control.timeBValue, fs, bar);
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

float DelayEngine::glide (juce::ValueSmoother& smoother, float target) noexcept
{
    smoother.target = target;
    if (std::abs (smoother.target - smoother.current) > jumpThreshold)
        smoother.current = smoother.target;
    return smoother.next();
}

FilterPair DelayEngine::readPlain (float delayA, float delayB) const noexcept
{
    return { delayLineA[writeIndex - (uint32_t) delayA], delayLineB[writeIndex - (uint32_t) delayB] };
}

FilterPair DelayEngine::readChorus (float delayA, float delayB, double fs) noexcept
{
    const auto depth = (float) ((double) control.chorusAmount * 0.01 * fs);
    const auto rate = std::pow (2.0f, 10.0f * control.chorusRate) * 0.0000018f;
    const auto increment = (float) ((double) rate * (44100.0 / fs));

    const float modA = (std::cos (chorusPhaseA) + 1.0f) * depth;
    const float modB = (std::sin (chorusPhaseB) + 1.0f) * depth;
    chorusPhaseA = wrapPhase (chorusPhaseA + increment);
    chorusPhaseB = wrapPhase (chorusPhaseB + 0.973f * increment);

    // Four-point cubic through samples two apart, evaluated at 0.2 × the fraction.
    auto tap = [this] (const DelayLine& line, float modulation, float delay)
    {
        const float whole = std::floor (modulation);
        const int32_t offset = std::clamp ((int32_t) whole + (int32_t) delay, chorusNearest, chorusFarthest);
        const uint32_t base = writeIndex - (uint32_t) offset;
        const float y0 = line[base - 3], y1 = line[base - 1], y2 = line[base + 1], y3 = line[base + 3];
        const float d = whole - modulation;
        const float c3 = y3 - y2 - y0 + y1;
        const float scaledD = 0.2f * d;
        const float dSquared = d * d;
        return y1 + (y2 - y0) * scaledD + ((y0 - y1 - c3) + c3 * scaledD) * 0.04f * dSquared;
    };

    return { tap (delayLineA, modA, delayA), tap (delayLineB, modB, delayB) };
}

FilterPair DelayEngine::restore (FilterPair read) noexcept
{
    const float yA = read.left + restoreA;
    const float yB = read.right + restoreB;
    restoreA = yA * control.dcLeak;
    restoreB = yB * control.dcLeak;
    return { std::clamp (yA, -restoredLimit, restoredLimit), std::clamp (yB, -restoredLimit, restoredLimit) };
}

//==============================================================================
FilterPair DelayEngine::colour (FilterPair y, double fs) noexcept
{
    if (control.compThreshold < compressorOnBelow)
        y = compressor.process (y, control.compThreshold, (float) (10.0 / fs));

    y = lowPass.process (y);
    y = highPass.process (y);

    if (control.lfoAmount > 0.0f)
        modulateEq (fs);

    if ((control.eqBoost < -eqBoostDeadZone || control.eqBoost > eqBoostDeadZone) && peakEq.active)
        y = equalise (y);

    return saturate (y);
}

void DelayEngine::modulateEq (double fs) noexcept
{
    const float increment = control.lfoIncrement;
    lfoPhase1 = wrapPhase (lfoPhase1 + 3.42f * increment);
    lfoPhase2 = wrapPhase (lfoPhase2 + 4.0f * increment);
    lfoPhase3 = wrapPhase (lfoPhase3 + 4.73f * increment);

    const float sweep = std::sin (lfoPhase1) + std::sin (lfoPhase2) + std::sin (lfoPhase3);
    const float frequency = std::clamp ((sweep * control.lfoAmount * 1.25f + 1.0f) * control.eqFrequency,
                                        lfoMinHz, lfoMaxHz);
    peakEq.design ((float) fs, 5.0f * control.eqBoost, frequency);
}

FilterPair DelayEngine::equalise (FilterPair y) noexcept
{
    return peakEq.process (y);
}

FilterPair DelayEngine::saturate (FilterPair y) noexcept
{
    return { std::sin (std::clamp (y.left, -halfPi, halfPi)), std::sin (std::clamp (y.right, -halfPi, halfPi)) };
}
