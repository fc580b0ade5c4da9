#pragma once

#include "delay/dsp/Engine.h"
#include "framework/ValueSmoother.h"

#include <array>
#include <atomic>
#include <cstdint>

/** dsp::Engine with the plug-in's processor around it and no JUCE: the 16 parameters as a host
    sees them (normalised values), factory programs loaded as the processor loads them, the
    glides of the two filter corners, and blocks run the way the processor's frame loop runs
    them (VelmoraDelayAudioProcessor, AudioProcessorTavrox::processFrames): an update whenever
    a change was flagged and every 65536 frames, stretches of frames in between, denormals
    flushed. Played at 120 bpm in 4/4, the tempo a host's play-head gives in the tests. The
    same calls give the processor's samples bit for bit, so an engine-only build (one without
    JUCE, such as the ARM one) renders what the plug-in renders. */
class EngineDriver
{
public:
    /** Prepared as a host prepares the processor (a reset), then on the frames of `set`. */
    EngineDriver (double rate, dsp::InstructionSet set);

    /** A host's write of a normalised value: taken over before the next frame. */
    void set (const char* id, float value);

    /** A factory program, as setCurrentProgram() loads it: the attribute text's values. */
    void setCurrentProgram (int index);

    /** One block of frames, in place. */
    void processBlock (float* left, float* right, int frames);

    const dsp::Engine& engine() const noexcept { return echo; }

private:
    enum Id { input, stereo, mix, feedback, timeA, timeB, mode, units, hpFreq, lpFreq, eqBoost, eqFreq, lfoAmount, lfoSpeed, chorus, comp, parameterCount };

    /** A parameter's smoother as the engine glides it (hp_freq and lp_freq). */
    struct Glided
    {
        juce::ValueSmoother smoother;
        bool active = false;   // once the first update has stepped it

        float next (float target) noexcept;
        bool isSmoothing() const noexcept;
    };

    void setValue (Id id, float value);
    float normalised (Id id) const noexcept;
    int choiceIndex (Id id, int steps) const noexcept;
    void update();
    int stretch (const dsp::Frames& frames, int first, int count);
    void reset();

    dsp::Engine echo;
    double rate;
    std::array<float, parameterCount> values {};
    Glided highPass, lowPass;
    bool filtersGliding = false;
    std::atomic<bool> parametersChanged { true };
    int32_t updateCounter = 0;
    int lastLoadedProgram = -1;
};
