#pragma once

#include "framework/AudioParameterFloatTavrox.h"
#include "framework/RelaxedFlag.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Records that a parameter changed, on whatever thread changed it; the editor's timer
    copies the value into the knob and clears the flag on the message thread. */
class ValueChangeListener : public juce::AudioProcessorParameter::Listener
{
public:
    ~ValueChangeListener() override = default;

    void parameterValueChanged (int, float) override { changed = true; }
    void parameterGestureChanged (int, bool) override {}

    // True at first, so that a freshly bound knob is loaded on the editor's first tick.
    juce::RelaxedFlag changed { true };
};

/** A rotary knob bound to one parameter: its value is the parameter's normalised value.
    It never reads the parameter itself; the editor moves values in both directions. */
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    /** Configures the knob from the parameter and listens to it. Called once per knob. */
    void bindParameter (juce::AudioParameterFloatTavrox* p);

    juce::AudioParameterFloatTavrox* getParameter() const noexcept { return parameter; }

    ValueChangeListener valueListener;

private:
    juce::AudioParameterFloatTavrox* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
