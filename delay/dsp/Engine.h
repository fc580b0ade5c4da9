#pragma once

#include "delay/dsp/EngineState.h"
#include "delay/dsp/InstructionSets.h"

#include <atomic>
#include <memory>

namespace dsp
{
    /** Both channels of one frame. */
    struct Frame { float left = 0.0f, right = 0.0f; };

    /** Two delay taps in a feedback loop with the colouring stages inside it: the echo. It
        knows nothing of the plug-in around it, so a test or a small driver runs it alone.

        update() cooks settings into controls and coefficients; setTiming() gives the processing
        rate and the bar length of the frames that follow; run() runs a stretch of frames with
        what those two cooked, on the frames compiled for its instruction set, and process() one
        frame that first recomputes everything its rate and bar decide. */
    class Engine
    {
    public:
        enum Units { sixteenths = 0, tenthSixteenths = 1, seconds = 2, milliseconds = 3 };

        /** With the frames of the widest instruction set this processor runs, or those given
            (which it must run). */
        explicit Engine (InstructionSet set = widest());

        InstructionSet instructionSet() const noexcept { return set; }

        /** From here on the frames of another instruction set (one this processor runs, or the
            narrowest). The output is the same bit for bit whichever runs. */
        void use (InstructionSet set) noexcept;

        void update (const Settings& settings, double fs) noexcept;

        /** True when the settings and rate equal those of the last update apart from the two
            filter corners: a step of their glide, which moveFilters() carries out alone with
            the same result as a whole update. */
        bool differsOnlyInFilters (const Settings& settings, double fs) const noexcept;

        /** Sets the filter corners of the settings and nothing else. */
        void moveFilters (const Settings& settings) noexcept;

        /** Silences the loop and returns every running state to where a new engine starts,
            except that the delay glides start at their targets: the same input then gives
            the same output whatever was played before. */
        void reset() noexcept;

        /** The rate and bar length (samples) of the frames that follow. What depends on them
            is recomputed only when one of them changes. */
        void setTiming (double fs, float bar) noexcept;

        /** Frames first, first + 1, ... of a block, with what the last update and setTiming()
            cooked. The first frame always runs; each further one only while fewer than `count`
            have run and `stop` is down. Returns how many ran. */
        int run (const Frames& frames, int first, int count, const std::atomic<bool>& stop) noexcept;

        /** As run(), with the filter corners' glides carried on inside the stretch: one step of
            each before every frame after the first, the filters set from it, as an update before
            each frame would do. `glide` comes in as the glides stand after the update before
            `first` and goes out as they stand after the last frame that ran. */
        int run (const Frames& frames, int first, int count, const std::atomic<bool>& stop, CornerGlide& glide) noexcept;

        /** One frame that first recomputes everything its rate and bar decide. */
        Frame process (Frame input, double fs, float bar) noexcept;

        /** The delay in samples that a time setting asks for in the given units (the value
            1..16 and its rounding), held at the longest the line can give; 0 for indices
            without a unit. */
        static float delayTarget (int units, int32_t rounded, float value, double fs, float bar) noexcept;

        /** Glide of delay changes within the jump threshold: 1000 samples in half a second. */
        static float delayGlideStep (double fs) noexcept { return (float) (2000.0 / fs); }

        // For tests and tools that look inside.
        const Controls& controls() const noexcept { return state.control; }
        const EngineState& inside() const noexcept { return state; }
        float lineA (uint32_t position) const noexcept;
        float lineB (uint32_t position) const noexcept;
        uint32_t writePosition() const noexcept { return state.writeIndex; }
        float delayA() const noexcept { return state.timeA.current; }
        float delayB() const noexcept { return state.timeB.current; }
        float lastInjectionA() const noexcept { return state.lastInjected[0]; }
        float lastInjectionB() const noexcept { return state.lastInjected[1]; }

    private:
        void setFilters (float highPassPosition, float lowPassPosition, float fsFloat) noexcept;
        void design (float rate, float gainDb, float frequency) noexcept;
        void cookTiming() noexcept;
        void updateDelayTargets() noexcept;

        using RunFunction = int (*) (EngineState&, const Frames&, int, int, int, const std::atomic<bool>&) noexcept;

        InstructionSet set;
        RunFunction runFrames;
        std::unique_ptr<float[]> lines;
        EngineState state;
        Settings lastSettings;        // of the last whole update: the filter positions are never compared
        double lastUpdateRate = 0.0;  // 0 until the first update
    };
}
