#pragma once

#include "delay/VelmoraDelayAudioProcessor.h"

#include <gtest/gtest.h>

using juce::AudioParameterFloatTavrox;

inline AudioParameterFloatTavrox& parameterById (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* t = dynamic_cast<AudioParameterFloatTavrox*> (p); t != nullptr && t->paramID == id)
            return *t;

    ADD_FAILURE() << "no parameter " << id;
    static AudioParameterFloatTavrox missing ("missing", "missing", 0.0f, 1.0f, 0.0f, 0, "");
    return missing;
}

/** What a host does before processing: enables the buses and sets rate and block size. */
inline void prepareLikeAHost (juce::AudioProcessor& processor, double rate = 48000.0, int block = 512)
{
    processor.enableAllBuses();
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

/** A stereo buffer whose channels hold the given frames. */
inline juce::AudioBuffer<float> stereoBuffer (int frames, float left = 0.0f, float right = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, left);
        buffer.setSample (1, i, right);
    }
    return buffer;
}

/** The host's view of a parameter: JUCE keeps these calls private in AudioParameterFloat. */
inline juce::AudioProcessorParameter& host (juce::AudioProcessorParameter& p) { return p; }

inline std::string utf8 (const juce::String& s) { return s.toStdString(); }
