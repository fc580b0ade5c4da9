#pragma once

#include "framework/AudioParameterFloatTavrox.h"
#include "framework/AudioProcessorTavrox.h"
#include "delay/dsp/Engine.h"

#include <string>
#include <vector>

/** The plug-in's processor: its buses, its 16 parameters, the capability answers and
    the two processing hooks, which cook the parameters into the engine's controls and
    run the engine one frame at a time. */
class VelmoraDelayAudioProcessor : public juce::AudioProcessorTavrox
{
public:
    using Parameter = juce::AudioParameterFloatTavrox;

    VelmoraDelayAudioProcessor();
    ~VelmoraDelayAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void updateParameters() override;
    void beginBlock (juce::AudioBuffer<float>& buffer, int32_t numFrames) override;

    /** One frame alone, asking the play-head and recomputing everything that follows from
        the rate and the bar: what the base's frame loop runs. processBlock() runs the same
        frames with that work done once per block and in stretches, bit for bit. */
    juce::StereoSample processSample (juce::StereoSample input) override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessorTavrox::processBlock;

    /** For tests and benchmarks: the engine's frames of another instruction set than the
        widest this processor runs (or the narrowest where it runs not that one). Every one
        gives the same output bit for bit. */
    void useInstructionSet (dsp::InstructionSet set) noexcept { engine.use (set); }

    /** The engine, for tests and tools that look inside. */
    const dsp::Engine& getEngine() const noexcept { return engine; }

    // The parameters in host order; owned by AudioProcessor.
    Parameter* input = nullptr;
    Parameter* stereo = nullptr;
    Parameter* mix = nullptr;
    Parameter* feedback = nullptr;
    Parameter* timeA = nullptr;
    Parameter* timeB = nullptr;
    Parameter* mode = nullptr;
    Parameter* units = nullptr;
    Parameter* hpFreq = nullptr;
    Parameter* lpFreq = nullptr;
    Parameter* eqBoost = nullptr;
    Parameter* eqFreq = nullptr;
    Parameter* lfoAmount = nullptr;
    Parameter* lfoSpeed = nullptr;
    Parameter* chorus = nullptr;
    Parameter* comp = nullptr;

    const std::vector<std::string> modeChoices { "Link A-B", "Stereo", "Pingpong", "Stereo rev.", "Pong rev." };
    const std::vector<std::string> unitsChoices { "16ths", "16ths/10", "Sec", "Msec" };

private:
    /** The tempo and metre the synchronised delays follow: the last ones a host gave, and
        120 bpm in 4/4 until one does (the player, a host without a transport). */
    struct HostTempo
    {
        double bpm = 120.0;
        int numerator = 4;

        /** Takes over what a position gives: a tempo that is a positive number, a metre
            with at least one beat. */
        void follow (const juce::AudioPlayHead::PositionInfo& position) noexcept;

        /** One bar, in samples at the rate fs. */
        float barLength (double fs) const noexcept;
    };

    void updateEngine (bool glideStepsAlone);
    float barLengthInSamples (double fs);
    double longestDelaySeconds() const;

    dsp::Engine engine;
    HostTempo tempo;
    float lastBar = 0.0f;   // samples, at the tempo of the latest block
    bool filtersGliding = false;   // a filter corner has not arrived: update every frame

    // Published by the audio thread after each block, for the tail the host asks about on
    // its own thread.
    std::atomic<float> lastBarSeconds { 2.0f };          // a bar of 4/4 at 120 bpm until a host says otherwise
    std::atomic<float> currentDelaySeconds { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDelayAudioProcessor)
};

