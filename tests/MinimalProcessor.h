#pragma once

#include "framework/AudioProcessorTavrox.h"

/** The framework's processor base with the capability answers filled in, for tests
    that derive their own small effect from it. */
class MinimalProcessor : public juce::AudioProcessorTavrox
{
public:
    const juce::String getName() const override { return "minimal"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void releaseResources() override {}
};
