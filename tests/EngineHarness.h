#pragma once

#include "TestHelpers.h"

#include <functional>

/** A host's-eye fixture around the real processor: a play-head whose tempo can be
    switched off, parameter writes the way the editor makes them, and frame-by-frame
    or block processing with the outputs kept. */
class EngineHarness
{
public:
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! present)
                return {};
            PositionInfo info;
            if (withTempo)
            {
                info.setBpm (bpm);
                info.setTimeSignature (TimeSignature { numerator, 4 });
            }
            return info;
        }

        bool present = true;     // false: no position at all
        bool withTempo = true;   // false: a position with neither tempo nor metre
        double bpm = 120.0;
        int numerator = 4;
    };

    explicit EngineHarness (double rate = 48000.0, bool withPlayHead = true)
    {
        if (withPlayHead)
            processor.setPlayHead (&playHead);
        prepareLikeAHost (processor, rate, 512);
    }

    ~EngineHarness() { processor.setPlayHead (nullptr); }

    void set (const char* id, float value)
    {
        host (parameterById (processor, id)).setValueNotifyingHost (value);
        processor.parametersChanged = true;
    }

    /** Processes frames in blocks of 512 with the input the generator gives per frame. */
    std::vector<juce::StereoSample> run (int frames, const std::function<juce::StereoSample (int)>& input)
    {
        std::vector<juce::StereoSample> out ((size_t) frames);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int start = 0; start < frames; start += 512)
        {
            const int n = std::min (512, frames - start);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto in = input (start + i);
                buffer.setSample (0, i, in.left);
                buffer.setSample (1, i, in.right);
            }
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                out[(size_t) (start + i)] = { buffer.getSample (0, i), buffer.getSample (1, i) };
        }
        return out;
    }

    std::vector<juce::StereoSample> run (int frames, float left = 0.0f, float right = 0.0f)
    {
        return run (frames, [=] (int) { return juce::StereoSample { left, right }; });
    }

    /** A single-frame click at the first frame, then silence. */
    std::vector<juce::StereoSample> click (int frames, float left, float right = 0.0f)
    {
        return run (frames, [=] (int i) { return i == 0 ? juce::StereoSample { left, right } : juce::StereoSample {}; });
    }

    /** Lets the filter corners finish their glide from 0 on a fresh instance. */
    void settle() { run ((int) (processor.getSampleRate() / 3.0) + 64); }

    /** One frame at a time, calling check after each. */
    template <typename Check>
    void eachFrame (int frames, float left, float right, Check&& check)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 1);
        for (int i = 0; i < frames; ++i)
        {
            buffer.setSample (0, 0, left);
            buffer.setSample (1, 0, right);
            processor.processBlock (buffer, midi);
            check (i, juce::StereoSample { buffer.getSample (0, 0), buffer.getSample (1, 0) });
        }
    }

    const dsp::Engine& engine() const { return processor.getEngine(); }

    VelmoraDelayAudioProcessor processor;
    PlayHead playHead;
};

/** Index of the first frame whose left or right output differs from zero, or -1. */
inline int firstNonSilent (const std::vector<juce::StereoSample>& out, int from = 0, float floor = 1.0e-6f)
{
    for (size_t i = (size_t) from; i < out.size(); ++i)
        if (std::abs (out[i].left) > floor || std::abs (out[i].right) > floor)
            return (int) i;
    return -1;
}
