#pragma once

#include "framework/AudioParameterFloatTavrox.h"
#include "framework/RelaxedFlag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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
    It never reads the parameter itself; the editor moves values in both directions.
    A screen reader finds it by the parameter's name and reads the parameter's text, and
    it takes keys: arrows step (Shift finer), Home and End go to the ends, Delete and
    Backspace return to the default, each change a gesture of its own like a drag. */
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    /** Configures the knob from the parameter and listens to it. Called once per knob. */
    void bindParameter (juce::AudioParameterFloatTavrox* p);

    juce::AudioParameterFloatTavrox* getParameter() const noexcept { return parameter; }

    /** True while the knob has keyboard focus that came from the keyboard (or a screen
        reader), not from a click: the look-and-feel then draws a ring around it. */
    bool showsFocusRing() const noexcept { return focusRingShown; }

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    ValueChangeListener valueListener;

    /** Fraction of the range an arrow key moves a continuous knob, and with Shift. Stepped
        knobs (choices, whole sixteenths) move one step either way. */
    static constexpr double keyStep = 0.01, fineKeyStep = 0.001;

private:
    /** The value a key asks for, or nothing for keys the knob leaves to others. */
    std::optional<double> valueForKey (const juce::KeyPress& key) const;
    void setFocusRing (bool shown);

    juce::AudioParameterFloatTavrox* parameter = nullptr;
    bool focusRingShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
