#include "editor/VelmoraDelayAudioProcessorEditor.h"
#include "delay/VelmoraDelayAudioProcessor.h"

VelmoraDelayAudioProcessorEditor::VelmoraDelayAudioProcessorEditor (VelmoraDelayAudioProcessor& p)
    : AudioProcessorEditor (p), delayProcessor (p)
{
    setSize (464, 562);
}

VelmoraDelayAudioProcessorEditor::~VelmoraDelayAudioProcessorEditor() = default;

void VelmoraDelayAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff403c38));
}

void VelmoraDelayAudioProcessorEditor::resized() {}
