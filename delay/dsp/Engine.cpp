#include "delay/dsp/Engine.h"
#include "delay/dsp/Kernel.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
// The frames of each instruction set, compiled in translation units of their own (Kernel*.cpp).
#if DSP_KERNEL_SSE2
extern template struct Kernel<xsimd::sse2>;
#endif
#if DSP_KERNEL_AVX2
extern template struct Kernel<xsimd::avx2>;
#endif
#if DSP_KERNEL_AVX512
extern template struct Kernel<xsimd::avx512bw>;
#endif
#if DSP_KERNEL_NEON
extern template struct Kernel<xsimd::neon64>;
#endif

namespace
{
    constexpr double sqrtTen = 3.162277936935425;
    constexpr float lnForty = 3.6888795f;

    // The LFO's three sines turn at these multiples of its speed.
    constexpr float lfoRatios[3] = { 3.42f, 4.0f, 4.73f };

    // Holds a delay at the longest the line can give; a broken target gives none.
    float limitDelay (float samples) noexcept
    {
        if (! (samples >= 0.0f))
            return 0.0f;
        return std::min (samples, (float) lineLength);
    }

    using RunFunction = int (*) (EngineState&, const Frames&, int, int, int, const std::atomic<bool>&) noexcept;

    /** The frames of an instruction set this build has. */
    RunFunction kernelOf (InstructionSet set) noexcept
    {
#if DSP_KERNEL_AVX512
        if (set == InstructionSet::avx512)
            return &Kernel<xsimd::avx512bw>::run;
#endif
#if DSP_KERNEL_AVX2
        if (set == InstructionSet::avx2)
            return &Kernel<xsimd::avx2>::run;
#endif
#if DSP_KERNEL_NEON
        (void) set;
        return &Kernel<xsimd::neon64>::run;
#else
        (void) set;
        return &Kernel<xsimd::sse2>::run;
#endif
    }
}

Engine::Engine (InstructionSet s)
    : set (runs (s) ? s : narrowest()), runFrames (kernelOf (set)), lines (new float[2 * lineLength]())
{
    state.lineA = lines.get();
    state.lineB = lines.get() + lineLength;
    state.timeA.current = state.timeA.target = 0.0f;
    state.timeB.current = state.timeB.target = 0.0f;
}

void Engine::use (InstructionSet s) noexcept
{
    set = runs (s) ? s : narrowest();
    runFrames = kernelOf (set);
}

float Engine::lineA (uint32_t position) const noexcept { return state.lineA[position & lineMask]; }
float Engine::lineB (uint32_t position) const noexcept { return state.lineB[position & lineMask]; }

void Engine::update (const Settings& s, double fs) noexcept
{
    const auto fsFloat = (float) fs;
    auto& c = state.control;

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

    state.timeA.rampMode = state.timeB.rampMode = 0;
    state.timeA.step = state.timeB.step = delayGlideStep (fs);

    setFilters (s.highPassPosition, s.lowPassPosition, fsFloat);

    // Chorus, compressor, EQ and LFO. The chorus's rate is fixed at 0.5: 2^(10 · 0.5) = 32.
    c.chorusAmount = s.chorus;
    c.chorusSpeed = 32.0f * 0.0000018f;
    c.compThreshold = pow10 (s.comp * -80.0f * 0.025f);
    c.eqBoost = 6.0f * s.eqBoost - 3.0f;
    c.eqGainDb = 5.0f * c.eqBoost;
    c.eqFrequency = exp (s.eqFrequency * lnForty + kernel::lnHundred);
    c.lfoAmount = s.lfoAmount;
    const auto lfoIncrement = (float) ((double) exp (4.382227f * s.lfoSpeed - 2.9959323f) / fs);
    for (int i = 0; i < 3; ++i)
        c.lfoIncrements[i] = lfoRatios[i] * lfoIncrement;

    // What the frames apply at once glides there, but after a reset.
    const ControlGlide::Values glided { c.inputGain, c.wetGain, c.dryGain, c.feedbackGain, c.width,
                                        c.chorusAmount, c.compThreshold, c.eqBoost };
    if (state.controlsJump)
        state.controlGlide.jumpTo (glided);
    else
        state.controlGlide.glideTo (glided, ControlGlide::framesAt (fs));
    state.controlsJump = false;

    design (fsFloat, c.eqGainDb, c.eqFrequency);

    // The compressor's 400 Hz detector.
    const auto detector = FirstOrderHighPass<float>::cornerOf (Compressor<float>::detectorOmega, fsFloat);
    state.timing.detectorC0 = detector.c0;
    state.timing.detectorC2 = detector.c2;

    cookTiming();
    lastSettings = s;
    lastUpdateRate = fs;
}

bool Engine::differsOnlyInFilters (const Settings& s, double fs) const noexcept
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
void Engine::moveFilters (const Settings& s) noexcept
{
    setFilters (s.highPassPosition, s.lowPassPosition, (float) lastUpdateRate);
    state.controlsJump = false;   // as a whole update with the same controls would leave it
}

// The corners as the stretch's glides make them (Kernel.h), for one pair of positions.
void Engine::setFilters (float highPassPosition, float lowPassPosition, float fsFloat) noexcept
{
    const auto c = kernel::cornersAt (highPassPosition, lowPassPosition, fsFloat);
    state.highPassC0 = c.highPassC0;
    state.highPassC2 = c.highPassC2;
    state.lowPassWeight = c.lowPassWeight;
}

// A request equal to the design in place computes nothing.
void Engine::design (float rate, float gainDb, float frequency) noexcept
{
    auto& eq = state.eq;
    if (eq.active && rate == eq.designRate && frequency == eq.designFrequency && gainDb == eq.designGain)
        return;

    kernel::beginDesign (eq, rate, gainDb, frequency);
    kernel::keepDesign (eq, EqDesigner::design (rate, frequency, eq.amplitude));
}

void Engine::reset() noexcept
{
    std::fill (lines.get(), lines.get() + 2 * lineLength, 0.0f);
    state.writeIndex = 0;
    state.lastInjected = state.restored = Pair {};
    state.chorusPhaseA = state.chorusPhaseB = 0.0f;
    state.detectorOut = state.detectorIn = state.gain = Pair {};
    state.lowPassLast = state.highPassOut = state.highPassIn = Pair {};
    state.eqX1 = state.eqX2 = state.eqY1 = state.eqY2 = Pair {};
    std::fill (std::begin (state.lfoPhase), std::end (state.lfoPhase), 0.0f);
    state.targetSamplesA = state.targetSamplesB = 0.0f;
    state.timeA.current = state.timeA.target = 0.0f;
    state.timeB.current = state.timeB.target = 0.0f;
    state.glidesSettled = true;
    state.controlGlide.jumpTo (state.controlGlide.target);
    state.controlsJump = true;

    // The cooked timing stays valid; the targets it gave are taken again.
    cookTiming();
}

void Engine::setTiming (double fs, float bar) noexcept
{
    if (fs != state.timing.rate || bar != state.timing.bar)
    {
        state.timing.rate = fs;
        state.timing.bar = bar;
        cookTiming();
    }
}

void Engine::cookTiming() noexcept
{
    auto& t = state.timing;
    const double fs = t.rate;
    if (! (fs > 0.0))
        return;   // no frame has been given a rate yet

    t.chorusDepth = (float) ((double) state.control.chorusAmount * 0.01 * fs);
    t.chorusIncrementA = (float) ((double) state.control.chorusSpeed * (44100.0 / fs));
    t.chorusIncrementB = 0.973f * t.chorusIncrementA;
    t.compressorSpeed = (float) (10.0 / fs);
    t.eqRate = (float) fs;

    updateDelayTargets();
}

void Engine::updateDelayTargets() noexcept
{
    const auto& c = state.control;
    if (c.unitsIndex < sixteenths || c.unitsIndex > milliseconds)
        return;   // indices without a unit keep the last targets

    state.targetSamplesA = delayTarget (c.unitsIndex, c.timeARounded, c.timeAValue, state.timing.rate, state.timing.bar);
    state.targetSamplesB = delayTarget (c.unitsIndex, c.timeBRounded, c.timeBValue, state.timing.rate, state.timing.bar);
}

float Engine::delayTarget (int units, int32_t rounded, float value, double fs, float bar) noexcept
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

int Engine::run (const Frames& frames, int first, int count, const std::atomic<bool>& stop) noexcept
{
    // A stretch ends with the controls' glide, so that the stages are chosen again for what follows.
    if (state.controlGlide.running())
        count = std::min (count, state.controlGlide.remaining);
    return runFrames (state, frames, first, count, kernel::activeStages (state), stop);
}

int Engine::run (const Frames& frames, int first, int count, const std::atomic<bool>& stop, CornerGlide& glide) noexcept
{
    state.cornerGlide = glide;
    state.cornerGlide.rate = (float) lastUpdateRate;
    const int ran = run (frames, first, count, stop);
    glide = state.cornerGlide;
    state.cornerGlide.running = false;
    return ran;
}

Frame Engine::process (Frame input, double fs, float bar) noexcept
{
    state.timing.rate = fs;
    state.timing.bar = bar;
    cookTiming();

    float left = input.left, right = input.right;
    const Frames one { &left, &right, &right, true };
    const std::atomic<bool> stop { true };
    run (one, 0, 1, stop);
    return { left, right };
}
}
