#pragma once

#include "framework/AudioProcessorTavrox.h"
#include "framework/ValueSmoother.h"
#include "delay/ColouringStages.h"
#include "delay/ControlGlide.h"
#include "delay/DelayLine.h"
#include "delay/EngineMaths.h"

#include <cstring>
#include <type_traits>
#include <utility>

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

/** Whether a stretch's frames can be read and written eight at a time (readEight, writeEight). */
template <typename Frames, typename = void>
constexpr bool readsEight = false;
template <typename Frames>
constexpr bool readsEight<Frames, std::void_t<decltype (std::declval<const Frames&>().readEight (0, std::declval<Float16&>()))>> = true;

/** What one frame of the loop reads and changes: the cooked controls and timing, the
    glides, the lines' samples, the restore integrators and every colouring stage. The
    engine owns the lines and cooks the controls; a run of frames works on a local copy of
    this part, so that its state stays in registers instead of being reloaded after every
    output sample is stored. */
class DelayLoop
{
public:
    using StereoSample = juce::StereoSample;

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
        float chorusRate = 0.5f;    // no parameter sets it
        float chorusSpeed = 0.0f;   // radians per sample at 44.1 kHz
        float compThreshold = 1.0f;
        float eqBoost = 0.0f;
        float eqGainDb = 0.0f;
        float eqFrequency = 100.0f;
        float lfoAmount = 0.0f;
        float lfoIncrements[3] {};   // the three sines' steps per sample
    };

    /** What the frames take from the processing rate and the bar length. */
    struct Timing
    {
        double rate = 0.0;             // 0 until the first setTiming()
        float bar = 0.0f;              // samples; 0 without a tempo
        float chorusDepth = 0.0f;      // samples
        float chorusIncrementA = 0.0f;
        float chorusIncrementB = 0.0f;
        float compressorSpeed = 0.0f;  // 10 / fs
        float eqRate = 0.0f;
    };

    /** The stages a stretch of frames finds running and keeps for all its frames: the glides
        of the delay times, the chorus reader, the compressor, the LFO's sweep of the EQ, the
        EQ itself, and the glides of the filter corners and of the controls a frame applies at
        once, which change from frame to frame. */
    enum Stage : int
    {
        glideStage = 1, chorusStage = 2, compressorStage = 4, lfoStage = 8, eqStage = 16,
        controlGlideStage = 32
    };

    /** The stages that change the shape of a stretch's loop, which it is compiled for: a delay
        glide takes one frame a chunk, the chorus reads around its taps. The others are tested
        once a chunk, but in the bare loop of a stretch that runs none at all. */
    static constexpr int shapeStages = glideStage | chorusStage;
    static constexpr int bare = 4;
    static constexpr int shapes = 5;

    /** The filter corners' glides, as the processor's parameter smoothers run them (one step
        each per frame towards the parameter values), for a stretch to carry on. They end
        where the parameters' own isSmoothing() says they have arrived. */
    struct CornerGlide
    {
        juce::ValueSmoother highPass, lowPass;
        float rate = 0.0f;
        bool running = false;
    };
    static constexpr int decidePerFrame = -1;

    /** One frame at the rate and bar of the last setTiming(). With a `shape` other than
        decidePerFrame, the frame runs the stages of fixedStages, which it must be of. */
    template <typename Maths = FastMaths, int shape = decidePerFrame>
    forcedinline StereoSample process (StereoSample input) noexcept;

    /** The stages the frames from here on run, until the next update or setTiming(). */
    int activeStages() const noexcept;

    /** Frames first, first + 1, ... with the results of process<Maths, shape>() frame by
        frame: the first always runs, each further one while fewer than `count` have run and
        `more()` allows it. more() is asked once for each further frame, possibly before the
        frames ahead of it have run, so it must not depend on them. `frames` reads a frame's
        input (read (i)) and takes its output (write (i, out)). Returns how many ran. */
    template <typename Maths, int shape, typename Frames, typename More>
    forcedinline int runFrames (Frames& frames, int first, int count, More& more) noexcept;

    /** The most frames run stage by stage at once. */
    static constexpr int chunk = 8;

    /** The most frames whose chorus modulations and EQ designs are made ahead of their audio,
        all at once: they depend on nothing the audio does, and a batch this long keeps many of
        their long chains of sines, divisions and exponentials in flight together. */
    static constexpr int batch = PeakingEq::sweepLength;

protected:
    static constexpr float jumpThreshold = 1000.0f;   // larger delay changes move at once
    static constexpr float restoredLimit = 20.0f;
    static constexpr float chorusThreshold = 0.002f;
    static constexpr float compressorOnBelow = 0.99f;
    static constexpr float eqBoostDeadZone = 0.1f;
    static constexpr float phaseWrap = 31.41593f;
    static constexpr float halfPi = 1.5707963705062866f;
    static constexpr float lfoMinHz = 40.0f;
    static constexpr float lfoMaxHz = 18000.0f;

    // Chorus taps lie two samples apart around the read point; keeping the whole
    // span behind the write position means only this pass's samples are read.
    static constexpr int32_t chorusNearest = 4;
    static constexpr int32_t chorusFarthest = (int32_t) DelayLine::length - 3;

    /** What a batch of frames makes ahead of their audio. */
    struct GlidingCorners;
    struct GlidingControls;
    struct Ahead;

    /** The phases of the chorus's two sines and the LFO's three over a batch's frames. */
    struct Phases { float chorusA[batch], chorusB[batch], lfo1[batch], lfo2[batch], lfo3[batch]; };

    /** The next n frames' phases (n <= batch), as the chorus and the LFO read them; the phases of
        the running stages step on, the others stay. */
    forcedinline void stepPhases (Phases& phases, int n, bool chorus, bool lfo) noexcept;

    /** One frame's step of the five phases, a lane each (chorus A and B, LFO 1 to 3), with their
        wraps or, where none can be due, without: what the frame reads of them. */
    template <bool wrapped> static forcedinline Float8 stepLanes (Float8& phase, Float8 increment) noexcept;

    /** The chorus modulations, EQ designs and gliding corners of the next n frames (n <= batch);
        the corners step before the first of them too with `stepFirst`. */
    template <typename Maths, int shape>
    forcedinline void makeAhead (Ahead& ahead, int n, bool stepFirst) noexcept;

    /** Frames first .. first + n - 1 (n <= chunk) stage by stage: each stage takes the
        frames in turn before the next stage starts. That gives the results of the frames
        one after the other as long as no frame reads where an earlier one of the chunk
        writes, which chunkLength() sees to; a single frame always may. The chunk's chorus
        modulations, EQ designs and gliding corners are those made ahead from `offset` on. */
    template <typename Maths, int shape, typename Frames>
    forcedinline void runChunk (Frames& frames, int first, int n, const Ahead& ahead, int offset) noexcept;

    /** chunk while the delays hold still and both taps, with the chorus taps' reach, lie
        more than a chunk behind the write position; otherwise a single frame. */
    template <int shape>
    int chunkLength() const noexcept;

    // Stages of one frame, in signal order.
    struct Delays { float a, b; };
    template <int shape> forcedinline Delays nextDelays() noexcept;
    static forcedinline float glide (juce::ValueSmoother& smoother, float target) noexcept;
    forcedinline FilterPair readPlain (Delays delays, uint32_t position) const noexcept;
    template <typename Maths, bool depthGlides> forcedinline void chorusModulations (const Phases& phases, const float* depths, FilterPair* modulations, int n) noexcept;
    forcedinline FilterPair readChorus (FilterPair modulations, Delays delays, uint32_t position) const noexcept;
    forcedinline bool readChorusChunk (const FilterPair* modulations, Delays delays, FilterPair* reads) const noexcept;
    template <typename Whole> static forcedinline Whole chorusOffsets (Whole sum) noexcept;
    template <typename Float> static forcedinline Float chorusCubic (Float d, Float y0, Float y1, Float y2, Float y3) noexcept;
    forcedinline FilterPair restore (FilterPair read) noexcept;
    template <typename Maths> forcedinline void sweepFrequencies (const Phases& phases, float* centres, int n) noexcept;
    template <typename Float> forcedinline Float centreOf (Float sweep) const noexcept;
    FilterPair filter (FilterPair y) noexcept { return highPass.process (lowPass.process (y)); }
    FilterPair equalise (FilterPair y) noexcept { return peakEq.process (y); }
    template <typename Maths> forcedinline FilterPair saturate (FilterPair y) const noexcept;
    template <typename Maths> forcedinline void saturateAll (FilterPair (&y)[chunk], int n) noexcept;
    struct MixGains { float input, feedback, width, wet, dry; };
    MixGains mixGains() const noexcept { return { control.inputGain, control.feedbackGain, control.width, control.wetGain, control.dryGain }; }
    template <typename Lanes> forcedinline Lanes routeAndMix (Lanes coloured, Lanes input, uint32_t position, MixGains gains) noexcept;

    // A chunk's inputs and outputs: with sixteen lanes, eight frames at once where the frames allow it.
    template <typename Maths, typename Frames>
    static constexpr bool byEight = Maths::width >= 8 && readsEight<Frames>;
    template <typename Maths, typename Frames>
    forcedinline void readInputs (Frames& frames, int first, int n, FilterPair* input) noexcept;
    template <typename Maths, int shape, typename Frames>
    forcedinline void routeAndWrite (Frames& frames, int first, int n, const FilterPair* coloured, const FilterPair* input,
                                     const GlidingControls& glided, int offset) noexcept;

    // One frame's pair, or a chunk's pairs side by side: its channels swapped, the frame
    // before each, the last one, and the lines written.
    static FilterPair swappedChannels (FilterPair p) noexcept { return pairs::swapped (p); }
    static Float16 swappedChannels (Float16 p) noexcept
    {
        return __builtin_shufflevector (p, p, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    }
    static FilterPair framesBefore (FilterPair, FilterPair before) noexcept { return before; }
    static Float16 framesBefore (Float16 p, FilterPair before) noexcept
    {
        return __builtin_shufflevector (lanes::broadcast (before), p, 0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    }
    static FilterPair lastFrame (FilterPair p) noexcept { return p; }
    static FilterPair lastFrame (Float16 p) noexcept { return __builtin_shufflevector (p, p, 14, 15); }
    forcedinline void writeLines (FilterPair samples, uint32_t position) noexcept;
    forcedinline void writeLines (Float16 samples, uint32_t position) noexcept;

    /** Each lane's phase past the wrap brought back by it. */
    static forcedinline Float8 wrapPhases (Float8 phase) noexcept
    {
        const Float8 wrap = Float8 {} + phaseWrap;
        return phase > wrap ? phase - wrap : phase;
    }

    // Filter corners from their normalised positions.
    static constexpr float lnHundred = 4.6051702f;
    static constexpr float lnTwenty = 2.9957323f;
    static constexpr float lnTwoHundred = 5.2983174f;
    static constexpr float twoPi = 6.283186f;

    void setFilters (float highPassPosition, float lowPassPosition, float fsFloat) noexcept
    {
        useCorners (cornersOf<FastMaths> (highPassPosition, lowPassPosition, fsFloat));
    }

    /** The filters' coefficients for corner positions, or lanes of them. */
    template <typename Float>
    struct Corners { FirstOrderHighPass::Corner<Float> highPass; Float lowPassWeight; };

    void useCorners (const Corners<float>& corners) noexcept
    {
        highPass.setCoefficients (corners.highPass);
        lowPass.setInputWeight (corners.lowPassWeight);
    }

    template <typename Maths, typename Float>
    static forcedinline Corners<Float> cornersOf (Float highPassPosition, Float lowPassPosition, float fsFloat) noexcept
    {
        const Float highPassHz = Maths::exp (highPassPosition * lnHundred + lnTwenty);
        const Float lowPassHz = Maths::exp (lowPassPosition * lnHundred + lnTwoHundred);
        return { FirstOrderHighPass::cornerOf (highPassHz * twoPi, fsFloat), OnePoleLowPass::weightOf (4.0f * lowPassHz / fsFloat) };
    }

    /** The corners of a batch's frames while they glide, made ahead: each glide's step before
        every frame (but the stretch's first, which follows an update), until both have arrived. */
    struct GlidingCorners
    {
        bool moving = false;   // false: the filters stay as they are
        float highPassC0[batch], highPassC2[batch], lowPassWeight[batch];
    };

    /** The gliding controls of a batch's frames, made ahead: a row for each, and what follows
        from the chorus amount and the EQ boost where those move. */
    struct GlidingControls
    {
        bool moving = false;   // false: the frames take the controls as they are
        bool chorus = false;   // the chorus depth glides: chorusDepth holds it
        bool eq = false;       // the EQ boost glides: each frame has a design of its own
        float value[ControlGlide::count][batch];
        float chorusDepth[batch];

        MixGains mixGainsAt (int k) const noexcept
        {
            return { value[ControlGlide::inputGain][k], value[ControlGlide::feedbackGain][k], value[ControlGlide::width][k],
                     value[ControlGlide::wetGain][k], value[ControlGlide::dryGain][k] };
        }
    };

    struct Ahead
    {
        FilterPair modulation[batch];
        PeakingEq::Sweep design;
        GlidingCorners corners;
        GlidingControls controls;
    };

    /** The gliding controls of the next n frames (n <= batch), and whether the chorus and the EQ,
        where they run, follow the glide. */
    forcedinline void glideControls (GlidingControls& glided, int n, bool chorus, bool eq) const noexcept;

    /** The glide moved on by a batch's n frames once they have run. */
    template <int shape>
    forcedinline void finishBatch (const Ahead& ahead, int n) noexcept
    {
        if (runs<shape> (controlGlideStage, true) && ahead.controls.moving)
            controlGlide.advance (ahead.controls.value, n);
    }

    template <typename Maths>
    forcedinline void glideCorners (GlidingCorners& corners, int n, bool stepFirst) noexcept;

    /** Both corner glides' positions over the next n frames, each after its step (none before the
        first frame without `stepFirst`, none once both have arrived). */
    forcedinline void stepGlides (float* highPassPosition, float* lowPassPosition, int n, bool stepFirst) noexcept;

    /** Frame k's filters, from a batch's gliding corners. */
    forcedinline void setCorners (const GlidingCorners& corners, int k) noexcept
    {
        useCorners ({ { corners.highPassC0[k], corners.highPassC2[k] }, corners.lowPassWeight[k] });
    }

    /** Whether a stage runs: as the shape says for those that change it, as the stretch found
        them for the others, or frame by frame as the controls say now. */
    template <int shape>
    forcedinline bool runs (Stage stage, bool now) const noexcept
    {
        if constexpr (shape == decidePerFrame)
            return now;
        else if constexpr (shape == bare)
            return false;
        else
            return (stage & shapeStages) != 0 ? (shape & stage) != 0 : (fixedStages & stage) != 0;
    }

    int fixedStages = 0;   // a stretch's stages, as activeStages() found them at its start

    // A stage runs when its control turns it on; while the controls glide, also when the value
    // the glide started from did, so that it runs the whole glide.
    bool chorusOn() const noexcept { return chorusAt (control.chorusAmount) || (controlGlide.running() && chorusAt (controlGlide.from[ControlGlide::chorusAmount])); }
    bool compressorOn() const noexcept { return compressorAt (control.compThreshold) || (controlGlide.running() && compressorAt (controlGlide.from[ControlGlide::compThreshold])); }
    bool lfoOn() const noexcept { return control.lfoAmount > 0.0f; }
    bool eqOn() const noexcept { return (eqAt (control.eqBoost) && peakEq.active) || (controlGlide.running() && eqAt (controlGlide.from[ControlGlide::eqBoost])); }
    static bool chorusAt (float amount) noexcept { return ! (amount < chorusThreshold); }
    static bool compressorAt (float threshold) noexcept { return threshold < compressorOnBelow; }
    static bool eqAt (float boost) noexcept { return boost < -eqBoostDeadZone || boost > eqBoostDeadZone; }

    Controls control;
    Timing timing;

    // The restore's and the saturator's limits, as data: constant pairs the compiler would
    // build anew in every frame, these it keeps in registers.
    struct Range { FilterPair low, high; };
    Range restoredRange { FilterPair {} - restoredLimit, FilterPair {} + restoredLimit };
    Range saturatedRange { FilterPair {} - halfPi, FilterPair {} + halfPi };

    // Delay times
    juce::ValueSmoother timeSmootherA, timeSmootherB;
    float targetSamplesA = 0.0f;
    float targetSamplesB = 0.0f;
    bool glidesSettled = false;   // after a reset the next targets are taken at once

    // The lines' samples, with the leaky integrators that restore what they hold
    DelayLine::View ringA, ringB;
    uint32_t writeIndex = 0;
    FilterPair lastInjected {};
    FilterPair restored {};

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

    CornerGlide cornerGlide;

    // The controls a frame applies at once glide to new values; after a reset the next
    // update's are taken at once.
    ControlGlide controlGlide;
    bool controlsJump = true;
};

/** Two delay taps in a feedback loop with the colouring stages inside it.
    update() turns settings into controls and coefficients; setTiming() gives the
    processing rate and the bar length of the frames that follow; process() runs one
    frame and run() a stretch of frames with only what those two cooked.

    The maths policy (EngineMaths.h) picks the library functions: the plug-in runs
    FastMaths, and ExactMaths is the reference the tests compare it with. */
class DelayEngine : private DelayLoop
{
public:
    using DelayLoop::StereoSample;
    using DelayLoop::Controls;
    using DelayLoop::Timing;
    using DelayLoop::CornerGlide;
    using DelayLoop::process;

    enum Units { sixteenths = 0, tenthSixteenths = 1, seconds = 2, milliseconds = 3 };

    DelayEngine();

    template <typename Maths = FastMaths>
    void update (const DelaySettings& settings, double fs)
    {
        cookControls (settings, fs);
        peakEq.design<Maths> ((float) fs, control.eqGainDb, control.eqFrequency);
        finishUpdate (settings, fs);
    }

    /** True when the settings and rate equal those of the last update apart from the two
        filter corners: a step of their glide, which moveFilters() carries out alone with
        the same result as a whole update. */
    bool differsOnlyInFilters (const DelaySettings& settings, double fs) const noexcept;

    /** Sets the filter corners of the settings and nothing else. */
    void moveFilters (const DelaySettings& settings) noexcept;

    /** Silences the loop and returns every running state to where a new engine starts,
        except that the delay glides start at their targets: the same input then gives
        the same output whatever was played before. Costs one clear of each line. */
    void reset() noexcept;

    /** The rate and bar length (samples; 0 without a tempo) of the frames that follow.
        What depends on them is recomputed only when one of them changes. */
    void setTiming (double fs, float bar) noexcept
    {
        if (fs != timing.rate || bar != timing.bar)
        {
            timing.rate = fs;
            timing.bar = bar;
            cookTiming();
        }
    }

    /** One frame that first recomputes everything its rate and bar decide: the order of
        one frame alone, which setTiming() and process (input) reproduce bit for bit. */
    template <typename Maths = FastMaths>
    StereoSample process (StereoSample input, double fs, float bar) noexcept
    {
        timing.rate = fs;
        timing.bar = bar;
        cookTiming();
        return process<Maths> (input);
    }

    /** Frames first, first + 1, ... with what the last update and setTiming() cooked, the
        same as process() frame by frame. The first frame always runs; each further one
        only while fewer than `count` have run and `more()` allows it. `frames` reads a
        frame's input (read (i)) and takes its output (write (i, out)). Returns how many ran. */
    template <typename Maths, typename Frames, typename More>
    int run (Frames& frames, int first, int count, More&& more) noexcept
    {
        // A stretch ends with the controls' glide, so that the stages are chosen again for what follows.
        if (controlGlide.running())
            count = std::min (count, controlGlide.remaining);
        return runShapes<Maths> (std::make_integer_sequence<int, shapes>(), activeStages(), frames, first, count, more);
    }

    /** As run(), with the filter corners' glides carried on inside the stretch: one step of
        each before every frame after the first, the filters set from it, as an update before
        each frame would do. `glide` comes in as the glides stand after the update before
        `first` and goes out as they stand after the last frame that ran. */
    template <typename Maths, typename Frames, typename More>
    int run (Frames& frames, int first, int count, More&& more, CornerGlide& glide) noexcept
    {
        cornerGlide = glide;
        cornerGlide.rate = (float) lastUpdateRate;
        const int ran = run<Maths> (frames, first, count, more);
        glide = cornerGlide;
        cornerGlide.running = false;
        return ran;
    }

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
    float lastInjectionA() const noexcept { return lastInjected[0]; }
    float lastInjectionB() const noexcept { return lastInjected[1]; }
    const Compressor& compressorStage() const noexcept { return compressor; }
    const OnePoleLowPass& lowPassFilter() const noexcept { return lowPass; }
    const FirstOrderHighPass& highPassFilter() const noexcept { return highPass; }
    const PeakingEq& peakingEq() const noexcept { return peakEq; }

private:
    template <typename Maths, int... shape, typename Frames, typename More>
    int runShapes (std::integer_sequence<int, shape...>, int stages, Frames& frames, int first, int count, More& more) noexcept
    {
        int ran = 0;
        fixedStages = stages;
        const int chosen = stages == 0 ? bare : stages & shapeStages;
        (void) ((chosen == shape && (ran = runStretch<Maths, shape> (frames, first, count, more)) > 0) || ...);
        return ran;
    }

    /** The stretch's frames, compiled for the processors the maths is chosen on. */
    template <typename Maths, int shape, typename Frames, typename More>
    int runStretch (Frames& frames, int first, int count, More& more) noexcept
    {
        if constexpr (! wideMathsCompiled)
            return stretch<Maths, shape> (frames, first, count, more);
        else if constexpr (Maths::width == 8)
            return runWidestStretch<Maths, shape> (frames, first, count, more);
        else if constexpr (Maths::width == 4)
            return runWideStretch<Maths, shape> (frames, first, count, more);
        else
            return stretch<Maths, shape> (frames, first, count, more);
    }

    /** The wide maths is chosen only where the processor has AVX2. */
    template <typename Maths, int shape, typename Frames, typename More>
    [[gnu::target ("avx2")]] int runWideStretch (Frames& frames, int first, int count, More& more) noexcept
    {
        return stretch<Maths, shape> (frames, first, count, more);
    }

    /** The widest only where it has AVX-512 (its foundation, and the 256-bit and the 64-bit
        integer forms); multiply-adds stay unfused (the build's -ffp-contract=off). */
    template <typename Maths, int shape, typename Frames, typename More>
    [[gnu::target ("avx2,avx512f,avx512vl,avx512dq,avx512bw")]] int runWidestStretch (Frames& frames, int first, int count, More& more) noexcept
    {
        return stretch<Maths, shape> (frames, first, count, more);
    }

    /** The stretch's frames on a local copy of the loop, with its stages fixed. */
    template <typename Maths, int shape, typename Frames, typename More>
    forcedinline int stretch (Frames& frames, int first, int count, More& more) noexcept
    {
        if constexpr ((shape & glideStage) == 0)
        {
            timeSmootherA.target = targetSamplesA;   // where a glide step would have put them
            timeSmootherB.target = targetSamplesB;
        }

        DelayLoop loop = *this;
        const int done = loop.runFrames<Maths, shape> (frames, first, count, more);
        static_cast<DelayLoop&> (*this) = loop;
        return done;
    }

    // An update's two halves, on either side of the EQ's design.
    void cookControls (const DelaySettings& settings, double fs);
    void finishUpdate (const DelaySettings& settings, double fs);

    // What follows from the controls, the rate and the bar.
    void cookTiming() noexcept;
    void updateDelayTargets() noexcept;

    DelaySettings lastSettings;    // of the last whole update: the filter positions are never compared
    double lastUpdateRate = 0.0;   // 0 until the first update

    DelayLine delayLineA, delayLineB;
};

//==============================================================================
// The frame, inline so that a block loop runs it without a call.

inline int DelayLoop::activeStages() const noexcept
{
    // A glide has nothing to do once both delays sit at their targets.
    const bool settled = ! glidesSettled
        && timeSmootherA.rampMode != juce::ValueSmoother::secondOrderMode && timeSmootherA.current == targetSamplesA
        && timeSmootherB.rampMode != juce::ValueSmoother::secondOrderMode && timeSmootherB.current == targetSamplesB;

    return (settled ? 0 : glideStage) | (chorusOn() ? chorusStage : 0) | (compressorOn() ? compressorStage : 0)
         | (lfoOn() ? lfoStage : 0) | (eqOn() ? eqStage : 0) | (cornerGlide.running || controlGlide.running() ? controlGlideStage : 0);
}

template <typename Maths, int shape>
forcedinline juce::StereoSample DelayLoop::process (StereoSample input) noexcept
{
    struct OneFrame
    {
        StereoSample in, out;
        StereoSample read (int) const noexcept { return in; }
        void write (int, StereoSample s) noexcept { out = s; }
    };
    OneFrame frame { input, {} };
    Ahead ahead;
    makeAhead<Maths, shape> (ahead, 1, false);
    runChunk<Maths, shape> (frame, 0, 1, ahead, 0);
    finishBatch<shape> (ahead, 1);
    return frame.out;
}

template <typename Maths, int shape, typename Frames, typename More>
forcedinline int DelayLoop::runFrames (Frames& frames, int first, int count, More& more) noexcept
{
    // Frames go in batches: first the batch's modulations, designs and gliding corners, then its
    // audio a chunk at a time. Without those stages a batch is one chunk.
    const int longest = chunkLength<shape>();
    const bool makesAhead = runs<shape> (chorusStage, chorusOn()) || runs<shape> (lfoStage, lfoOn())
                            || runs<shape> (controlGlideStage, cornerGlide.running || controlGlide.running());
    const int batchLength = makesAhead ? batch : longest;
    Ahead ahead;
    int done = 0;
    for (;;)
    {
        const int wanted = std::min (batchLength, count - done);
        int n = 1;
        while (n < wanted && more())
            ++n;

        if (! makesAhead)
            runChunk<Maths, shape> (frames, first + done, n, ahead, 0);
        else
        {
            makeAhead<Maths, shape> (ahead, n, done > 0);
            for (int k = 0; k < n;)
            {
                const int length = std::min (longest, n - k);
                runChunk<Maths, shape> (frames, first + done + k, length, ahead, k);
                k += length;
            }
            finishBatch<shape> (ahead, n);
        }
        done += n;
        if (n < wanted || done == count || ! more())
            return done;
    }
}

template <int shape>
int DelayLoop::chunkLength() const noexcept
{
    if constexpr (shape == decidePerFrame || (shape & glideStage) != 0)
        return 1;

    // Frame k of a chunk reads at most three samples after k - offset, and a chorus offset
    // is never shorter than the delay: it only adds to it.
    constexpr uint32_t reach = 3;
    const auto offset = [] (float delay) { return (uint32_t) std::max (delay, 1.0f); };
    const uint32_t nearest = std::min (offset (timeSmootherA.current), offset (timeSmootherB.current));
    return nearest >= (uint32_t) chunk + reach ? chunk : 1;
}

template <typename Maths, int shape>
forcedinline void DelayLoop::makeAhead (Ahead& ahead, int n, bool stepFirst) noexcept
{
    const bool chorus = runs<shape> (chorusStage, chorusOn());
    const bool lfo = runs<shape> (lfoStage, lfoOn());
    auto& glided = ahead.controls;
    glided.moving = runs<shape> (controlGlideStage, true) && controlGlide.running();
    if (runs<shape> (controlGlideStage, true) && glided.moving)
        glideControls (glided, n, chorus, runs<shape> (eqStage, eqOn()));

    Phases phases;
    stepPhases (phases, n, chorus, lfo);

    if (chorus)
    {
        if (runs<shape> (controlGlideStage, true) && glided.chorus)
            chorusModulations<Maths, true> (phases, glided.chorusDepth, ahead.modulation, n);
        else
            chorusModulations<Maths, false> (phases, nullptr, ahead.modulation, n);
    }

    float centre[batch];
    if (lfo)
        sweepFrequencies<Maths> (phases, centre, n);
    if (runs<shape> (controlGlideStage, true) && glided.eq)
    {
        if (! lfo)
            std::fill (centre, centre + n, control.eqFrequency);
        peakEq.designGliding<Maths> (timing.eqRate, glided.value[ControlGlide::eqBoost], centre, ahead.design, n);
    }
    else if (lfo)
        peakEq.designSweep<Maths> (timing.eqRate, control.eqGainDb, centre, ahead.design, n);

    if (runs<shape> (controlGlideStage, cornerGlide.running))
        glideCorners<Maths> (ahead.corners, n, stepFirst);
}

forcedinline void DelayLoop::glideControls (GlidingControls& glided, int n, bool chorus, bool eq) const noexcept
{
    controlGlide.lookAhead (glided.value, n);

    glided.chorus = chorus && controlGlide.moves (ControlGlide::chorusAmount);
    if (glided.chorus)
        for (int k = 0; k < n; ++k)   // as the timing's depth
            glided.chorusDepth[k] = (float) ((double) glided.value[ControlGlide::chorusAmount][k] * 0.01 * timing.rate);

    glided.eq = eq && controlGlide.moves (ControlGlide::eqBoost);
}

forcedinline void DelayLoop::stepGlides (float* highPassPosition, float* lowPassPosition, int n, bool stepFirst) noexcept
{
    constexpr float arrivedWithin = juce::AudioParameterFloatTavrox::arrivedWithin;
    auto& g = cornerGlide;
    const auto linear = [] (const juce::ValueSmoother& s) { return s.rampMode != juce::ValueSmoother::secondOrderMode && std::isfinite (s.target); };
    if (! linear (g.highPass) || ! linear (g.lowPass))
    {
        for (int k = 0; k < n; ++k)
        {
            if ((k > 0 || stepFirst) && g.running)
            {
                g.highPass.next();
                g.lowPass.next();
                g.running = g.highPass.isFartherThan (arrivedWithin) || g.lowPass.isFartherThan (arrivedWithin);
            }
            highPassPosition[k] = g.highPass.current;
            lowPassPosition[k] = g.lowPass.current;
        }
        return;
    }

    // Both linear ramps at once, a lane each, as ValueSmoother::next() steps them.
    const FilterPair target { g.highPass.target, g.lowPass.target }, step { g.highPass.step, g.lowPass.step };
    const FilterPair within = FilterPair {} + arrivedWithin;
    FilterPair current { g.highPass.current, g.lowPass.current };
    bool running = g.running;
    for (int k = 0; k < n; ++k)
    {
        if ((k > 0 || stepFirst) && running)
        {
            current = juce::ValueSmoother::linearStep (current, target, step);
            const auto farther = pairs::abs (target - current) > within;
            running = (farther[0] | farther[1]) != 0;
        }
        highPassPosition[k] = current[0];
        lowPassPosition[k] = current[1];
    }
    g.highPass.current = current[0];
    g.lowPass.current = current[1];
    g.running = running;
}

/** The corners' glide over the next n frames (n <= batch), as the processor's update would step
    them: both smoothers' next step before each frame while they have not arrived, the filters
    from the positions they reach. The steps go one after the other; the filters of all the frames
    are then worked out together, as many at a time as the maths takes. */
template <typename Maths>
forcedinline void DelayLoop::glideCorners (GlidingCorners& corners, int n, bool stepFirst) noexcept
{
    auto& g = cornerGlide;
    corners.moving = g.running && (n > 1 || stepFirst);
    if (! corners.moving)
        return;

    float highPassPosition[batch], lowPassPosition[batch];
    stepGlides (highPassPosition, lowPassPosition, n, stepFirst);

    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        using Float = decltype (lanesOfFloat);
        for (int k = first; k < first + groups * lanes::widthOf<Float>; k += lanes::widthOf<Float>)
        {
            const auto c = cornersOf<Maths> (lanes::from<Float> (highPassPosition + k), lanes::from<Float> (lowPassPosition + k), g.rate);
            lanes::store (corners.highPassC0 + k, c.highPass.c0);
            lanes::store (corners.highPassC2 + k, c.highPass.c2);
            lanes::store (corners.lowPassWeight + k, c.lowPassWeight);
        }
    });

    // A first frame that does not step keeps the filters it has.
    if (! stepFirst)
    {
        corners.highPassC0[0] = highPass.c0;
        corners.highPassC2[0] = highPass.c2;
        corners.lowPassWeight[0] = lowPass.inputWeight;
    }
}

template <typename Maths, int shape, typename Frames>
forcedinline void DelayLoop::runChunk (Frames& frames, int first, int n, const Ahead& ahead, int offset) noexcept
{
    FilterPair input[chunk], y[chunk];
    const FilterPair* const modulation = ahead.modulation + offset;
    const bool chorus = runs<shape> (chorusStage, chorusOn());
    const bool lfo = runs<shape> (lfoStage, lfoOn());

    readInputs<Maths> (frames, first, n, input);

    // With sixteen lanes a whole chunk's chorus taps are read at once, where the delays hold still.
    constexpr bool chorusByChunk = Maths::width >= 8 && shape != decidePerFrame
                                   && (shape & glideStage) == 0 && (shape & chorusStage) != 0;
    FilterPair reads[chunk];
    if (chorusByChunk && n == chunk && readChorusChunk (modulation, nextDelays<shape>(), reads))
    {
        for (int k = 0; k < n; ++k)
            y[k] = restore (reads[k]);
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            const Delays delays = nextDelays<shape>();
            const uint32_t position = writeIndex + (uint32_t) k;
            y[k] = restore (chorus ? readChorus (modulation[k], delays, position) : readPlain (delays, position));
        }
    }

    // The compressor's gain and the filters' memories are chains from frame to frame: taken in
    // one loop, they run side by side.
    const auto& glided = ahead.controls;
    const bool controlsGlide = runs<shape> (controlGlideStage, true) && glided.moving;
    const bool compress = runs<shape> (compressorStage, compressorOn());
    for (int k = 0; k < n; ++k)
    {
        if (compress)
            y[k] = compressor.process (y[k], controlsGlide ? glided.value[ControlGlide::compThreshold][offset + k] : control.compThreshold,
                                       timing.compressorSpeed);
        if (runs<shape> (controlGlideStage, true) && ahead.corners.moving)
            setCorners (ahead.corners, offset + k);
        y[k] = filter (y[k]);
    }

    // The LFO and a gliding boost give each frame a design of its own.
    if (runs<shape> (eqStage, eqOn()))
    {
        const bool designed = lfo || (controlsGlide && glided.eq);
        for (int k = 0; k < n; ++k)
            y[k] = designed ? peakEq.process (y[k], ahead.design[offset + k]) : equalise (y[k]);
    }

    saturateAll<Maths> (y, n);

    routeAndWrite<Maths, shape> (frames, first, n, y, input, glided, offset);
    writeIndex = (writeIndex + (uint32_t) n) & DelayLine::mask;
}

template <typename Maths, typename Frames>
forcedinline void DelayLoop::readInputs (Frames& frames, int first, int n, FilterPair* input) noexcept
{
    if constexpr (byEight<Maths, Frames>)
        if (n == chunk)
        {
            Float16 all;
            frames.readEight (first, all);
            std::memcpy (input, &all, sizeof all);
            return;
        }

    for (int k = 0; k < n; ++k)
    {
        const StereoSample in = frames.read (first + k);
        input[k] = FilterPair { in.left, in.right };
    }
}

template <typename Maths, int shape, typename Frames>
forcedinline void DelayLoop::routeAndWrite (Frames& frames, int first, int n, const FilterPair* coloured, const FilterPair* input,
                                            const GlidingControls& glided, int offset) noexcept
{
    if (runs<shape> (controlGlideStage, true) && glided.moving)
    {
        for (int k = 0; k < n; ++k)
        {
            const FilterPair out = routeAndMix (coloured[k], input[k], writeIndex + (uint32_t) k, glided.mixGainsAt (offset + k));
            frames.write (first + k, { out[0], out[1] });
        }
        return;
    }

    if constexpr (Maths::width >= 8)
        if (n == chunk)
        {
            static_assert (chunk == 8, "a chunk's two channels fill sixteen lanes");
            Float16 c, in;
            std::memcpy (&c, coloured, sizeof c);
            std::memcpy (&in, input, sizeof in);
            const Float16 out = routeAndMix (c, in, writeIndex, mixGains());
            if constexpr (byEight<Maths, Frames>)
                frames.writeEight (first, out);
            else
                for (int k = 0; k < n; ++k)
                    frames.write (first + k, { out[2 * k], out[2 * k + 1] });
            return;
        }

    for (int k = 0; k < n; ++k)
    {
        const FilterPair out = routeAndMix (coloured[k], input[k], writeIndex + (uint32_t) k, mixGains());
        frames.write (first + k, { out[0], out[1] });
    }
}

template <int shape>
forcedinline DelayLoop::Delays DelayLoop::nextDelays() noexcept
{
    float delayA = timeSmootherA.current, delayB = timeSmootherB.current;
    if (runs<shape> (glideStage, true))
    {
        if (glidesSettled)
        {
            timeSmootherA.current = targetSamplesA;
            timeSmootherB.current = targetSamplesB;
            glidesSettled = false;
        }
        delayA = glide (timeSmootherA, targetSamplesA);
        delayB = glide (timeSmootherB, targetSamplesB);
    }
    return { std::max (delayA, 1.0f), std::max (delayB, 1.0f) };
}

forcedinline float DelayLoop::glide (juce::ValueSmoother& smoother, float target) noexcept
{
    smoother.target = target;
    if (std::abs (smoother.target - smoother.current) > jumpThreshold)
        smoother.current = smoother.target;
    return smoother.next();
}

forcedinline FilterPair DelayLoop::readPlain (Delays delays, uint32_t position) const noexcept
{
    return FilterPair { ringA[position - (uint32_t) delays.a], ringB[position - (uint32_t) delays.b] };
}

forcedinline void DelayLoop::stepPhases (Phases& phases, int n, bool chorus, bool lfo) noexcept
{
    // The five phases step side by side, a lane each. Eight frames step without a wrap, which a
    // phase needs only once in many thousands of frames; where a lane passed it, the eight step
    // again with their wraps. The chain from frame to frame is then one addition. The eight
    // frames' lanes are turned into a row of eight for each phase, so that the sines load whole
    // rows from whole stores. A stage that is off steps by nothing, so its phases stay as they
    // are (never -0) and never call for the second pass.
    const auto stepOf = [] (bool running, float increment) { return running ? increment : 0.0f; };
    const Float8 increment { stepOf (chorus, timing.chorusIncrementA), stepOf (chorus, timing.chorusIncrementB),
                             stepOf (lfo, control.lfoIncrements[0]), stepOf (lfo, control.lfoIncrements[1]),
                             stepOf (lfo, control.lfoIncrements[2]), 0.0f, 0.0f, 0.0f };
    const Float8 wrap = Float8 {} + phaseWrap;
    Float8 phase { chorusPhaseA, chorusPhaseB, lfoPhase1, lfoPhase2, lfoPhase3, 0.0f, 0.0f, 0.0f };
    float* const rows[] = { phases.chorusA, phases.chorusB, phases.lfo1, phases.lfo2, phases.lfo3 };

    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Float8 start = phase;
        Float8 frames[8];
        auto passed = phase > wrap;
        for (auto& f : frames)
        {
            f = stepLanes<false> (phase, increment);
            passed |= phase > wrap;
        }
        if (lanes::any ((Bits4) passed))   // as four lanes: this runs on every processor
        {
            phase = start;
            for (auto& f : frames)
                f = stepLanes<true> (phase, increment);
        }
        Float8 byPhase[8];
        lanes::transpose (frames, byPhase);
        for (int r = 0; r < 5; ++r)
            lanes::store (rows[r] + k, byPhase[r]);
    }
    for (; k < n; ++k)
    {
        const Float8 read = stepLanes<true> (phase, increment);
        for (int r = 0; r < 5; ++r)
            rows[r][k] = read[r];
    }

    chorusPhaseA = phase[0];
    chorusPhaseB = phase[1];
    lfoPhase1 = phase[2];
    lfoPhase2 = phase[3];
    lfoPhase3 = phase[4];
}

template <bool wrapped>
forcedinline Float8 DelayLoop::stepLanes (Float8& phase, Float8 increment) noexcept
{
    const Float8 sum = phase + increment;
    const Float8 next = wrapped ? wrapPhases (sum) : sum;
    // The chorus reads its phases before they step, the LFO after.
    const Float8 read = __builtin_shufflevector (phase, next, 0, 1, 10, 11, 12, 13, 14, 15);
    phase = next;
    return read;
}

/** How far the chorus moves each tap's read point back in the next n frames (n <= batch),
    from their phases, at the timing's depth or, while it glides, at each frame's: as many
    frames at a time as the maths takes. */
template <typename Maths, bool depthGlides>
forcedinline void DelayLoop::chorusModulations (const Phases& phases, const float* depths, FilterPair* modulations, int n) noexcept
{
    // A sine or cosine plus one, times the depth: never negative.
    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        using Float = decltype (lanesOfFloat);
        for (int k = first; k < first + groups * lanes::widthOf<Float>; k += lanes::widthOf<Float>)
        {
            const auto offsetOf = [&] (Float wave) __attribute__ ((always_inline))
            {
                if constexpr (depthGlides)
                    return (wave + 1.0f) * lanes::from<Float> (depths + k);
                else
                    return (wave + 1.0f) * timing.chorusDepth;
            };
            const Float modA = offsetOf (Maths::cosine (lanes::from<Float> (phases.chorusA + k)));
            const Float modB = offsetOf (Maths::sine (lanes::from<Float> (phases.chorusB + k)));
            float pairs[2 * lanes::widthOf<Float>];
            lanes::storeInterleaved (pairs, modA, modB);
            std::memcpy (modulations + k, pairs, sizeof pairs);
        }
    });
}

forcedinline FilterPair DelayLoop::readChorus (FilterPair modulations, Delays delays, uint32_t position) const noexcept
{
    // Four-point cubic through samples two apart, evaluated at 0.2 × the fraction: both taps
    // at once, a lane each.
    // A modulation is never negative (a cosine or sine plus one, times the depth), so
    // truncation gives its floor, without the library's care for negative values.
    using Whole = pairs::Bits;
    const Whole whole = lanes::convert<Whole> (modulations);
    const Whole offset = chorusOffsets (whole + Whole { (int32_t) delays.a, (int32_t) delays.b });

    const auto a = ringA.everyOtherAround (position - (uint32_t) offset[0]);
    const auto b = ringB.everyOtherAround (position - (uint32_t) offset[1]);
    const FilterPair y0 { a.y0, b.y0 }, y1 { a.y1, b.y1 }, y2 { a.y2, b.y2 }, y3 { a.y3, b.y3 };

    return chorusCubic (lanes::convert<FilterPair> (whole) - modulations, y0, y1, y2, y3);
}

/** Whole read offsets held where every tap's four samples lie behind the write position
    (lane by lane, for pairs or a chunk). */
template <typename Whole>
forcedinline Whole DelayLoop::chorusOffsets (Whole sum) noexcept
{
    return lanes::clamp (sum, Whole {} + chorusNearest, Whole {} + chorusFarthest);
}

/** The cubic through y0 .. y3 at 0.2 × the fraction d (lane by lane, for pairs or a chunk). */
template <typename Float>
forcedinline Float DelayLoop::chorusCubic (Float d, Float y0, Float y1, Float y2, Float y3) noexcept
{
    const Float c3 = y3 - y2 - y0 + y1;
    const Float scaledD = 0.2f * d;
    const Float dSquared = d * d;
    return y1 + (y2 - y0) * scaledD + ((y0 - y1 - c3) + c3 * scaledD) * 0.04f * dSquared;
}

/** readChorus() for the chunk's frames (at the same delays), both taps of a frame in
    neighbouring lanes: each line's samples for the chunk as one run of sixteen, each frame's
    four picked out of it. False, with nothing read, where a run would wrap or a frame's four
    do not fit in it (the chorus moves a read point by well under a sample per chunk). */
forcedinline bool DelayLoop::readChorusChunk (const FilterPair* modulations, Delays delays, FilterPair* reads) const noexcept
{
    static_assert (chunk == 8, "a chunk's two taps fill sixteen lanes");
    constexpr int span = 16;
    constexpr uint32_t lastStart = DelayLine::length - span;

    Float16 m;
    std::memcpy (&m, modulations, sizeof m);
    const Int16 whole = lanes::convert<Int16> (m);
    const Int16 tapB = { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 };
    const Int16 offset = chorusOffsets (whole + (tapB != 0 ? Int16 {} + (int32_t) delays.b : Int16 {} + (int32_t) delays.a));

    // Where each frame's four start, behind the write position, and how far past the first
    // frame's start of the same tap.
    const Int16 frame = { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7 };
    const Int16 start = frame - offset - 3;
    const Int16 fromFirst = start - __builtin_shufflevector (start, start, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
    const uint32_t firstA = (writeIndex + (uint32_t) start[0]) & DelayLine::mask;
    const uint32_t firstB = (writeIndex + (uint32_t) start[1]) & DelayLine::mask;
    using Unsigned16 = uint32_t __attribute__ ((vector_size (sizeof (Int16))));
    if (! lanes::all ((Unsigned16) fromFirst <= (uint32_t) (span - 7)) || firstA > lastStart || firstB > lastStart)
        return false;

    Float16 runA, runB;
    std::memcpy (&runA, ringA.samples + firstA, sizeof runA);
    std::memcpy (&runB, ringB.samples + firstB, sizeof runB);
    const Int16 index = fromFirst + tapB * span;
    const Float16 y = chorusCubic (lanes::convert<Float16> (whole) - m,
                                   lanes::pick (runA, runB, index), lanes::pick (runA, runB, index + 2),
                                   lanes::pick (runA, runB, index + 4), lanes::pick (runA, runB, index + 6));
    std::memcpy (reads, &y, sizeof y);
    return true;
}

forcedinline FilterPair DelayLoop::restore (FilterPair read) noexcept
{
    const FilterPair y = read + restored;
    restored = y * control.dcLeak;
    return lanes::clamp (y, restoredRange.low, restoredRange.high);
}

/** The EQ centres that the LFO's next n phases sweep to (n <= batch): as many frames at a
    time as the maths takes. */
template <typename Maths>
forcedinline void DelayLoop::sweepFrequencies (const Phases& phases, float* centres, int n) noexcept
{
    lanes::inGroups<Maths> (n, [&] (auto lanesOfFloat, int first, int groups) __attribute__ ((always_inline))
    {
        using Float = decltype (lanesOfFloat);
        for (int k = first; k < first + groups * lanes::widthOf<Float>; k += lanes::widthOf<Float>)
        {
            const Float sweep = Maths::sine (lanes::from<Float> (phases.lfo1 + k)) + Maths::sine (lanes::from<Float> (phases.lfo2 + k))
                              + Maths::sine (lanes::from<Float> (phases.lfo3 + k));
            lanes::store (centres + k, centreOf (sweep));
        }
    });
}

/** The EQ centre for the sum of the LFO's three sines, or the centres for lanes of sums. */
template <typename Float>
forcedinline Float DelayLoop::centreOf (Float sweep) const noexcept
{
    const Float centre = (sweep * control.lfoAmount * 1.25f + 1.0f) * control.eqFrequency;
    return lanes::clamp (centre, Float {} + lfoMinHz, Float {} + lfoMaxHz);
}

template <typename Maths>
forcedinline FilterPair DelayLoop::saturate (FilterPair y) const noexcept
{
    return Maths::sine (lanes::clamp (y, saturatedRange.low, saturatedRange.high));
}

/** saturate() for each of n frames; with sixteen lanes, a whole chunk's sines at once. */
template <typename Maths>
forcedinline void DelayLoop::saturateAll (FilterPair (&y)[chunk], int n) noexcept
{
    if constexpr (Maths::width >= 8)
        if (n == chunk)
        {
            static_assert (chunk == 8, "a chunk's two channels fill sixteen lanes");
            const Float16 all = lanes::joined (y);
            const Float16 sines = Maths::sineWithinTwo (lanes::clamp (all, Float16 {} - halfPi, Float16 {} + halfPi));
            std::memcpy (y, &sines, sizeof sines);
            return;
        }

    for (int k = 0; k < n; ++k)
        y[k] = saturate<Maths> (y[k]);
}

/** The taps routed back into the lines, with the input, and mixed into the output: for one
    frame's pair, or for a chunk's pairs side by side in sixteen lanes. */
template <typename Lanes>
forcedinline Lanes DelayLoop::routeAndMix (Lanes coloured, Lanes input, uint32_t position, MixGains gains) noexcept
{
    // Cross-fed modes swap the taps, the reversed ones invert the loop.
    const auto mode = control.modeIndex;
    const bool crossFed = mode == 2 || mode == 4;
    const float sign = (mode == 3 || mode == 5) ? -1.0f : 1.0f;
    const Lanes taps = crossFed ? swappedChannels (coloured) : coloured;   // a, b

    // Each line holds the negated first difference of what is injected; restore() undoes it.
    const Lanes inject = taps * gains.feedback * sign + gains.input * input;
    writeLines (framesBefore (inject, lastInjected) - inject, position);
    lastInjected = lastFrame (inject);

    // Mid plus and minus side, a lane each: with the taps swapped, b + a is a + b and
    // (b - a) * width is exactly the side negated.
    const Lanes other = swappedChannels (taps);
    const Lanes withSide = (taps + other) + (taps - other) * gains.width;
    return withSide * 0.5f * gains.wet + gains.dry * input;
}

forcedinline void DelayLoop::writeLines (FilterPair samples, uint32_t position) noexcept
{
    ringA[position] = samples[0];
    ringB[position] = samples[1];
}

/** A chunk's samples into both lines: each line's eight as one store where they do not wrap. */
forcedinline void DelayLoop::writeLines (Float16 samples, uint32_t position) noexcept
{
    const uint32_t start = position & DelayLine::mask;
    if (start > DelayLine::length - chunk)
    {
        for (int k = 0; k < chunk; ++k)
            writeLines (FilterPair { samples[2 * k], samples[2 * k + 1] }, position + (uint32_t) k);
        return;
    }
    const Float8 a = __builtin_shufflevector (samples, samples, 0, 2, 4, 6, 8, 10, 12, 14);
    const Float8 b = __builtin_shufflevector (samples, samples, 1, 3, 5, 7, 9, 11, 13, 15);
    std::memcpy (ringA.samples + start, &a, sizeof a);
    std::memcpy (ringB.samples + start, &b, sizeof b);
}
