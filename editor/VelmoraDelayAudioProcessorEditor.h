#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VelmoraDelayAudioProcessor;

/** The plug-in's window. */
class VelmoraDelayAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& processor);
    ~VelmoraDelayAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VelmoraDelayAudioProcessor& delayProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDelayAudioProcessorEditor)
};
