#pragma once

#include "framework/AudioParameterFloatTavrox.h"

#include <optional>

/** A --set value read against its parameter, or why it cannot be.

    The value is read as typed into the editor, by the parameter's own text-to-value
    conversion: "40 %", "2.5 kHz", "-6 dB", "OFF", "Stereo" (choices in any case). A unit
    must be one the parameter's display shows, so that a typo is refused rather than
    ignored; such values are limited to the range, as in the editor.

    A bare number is ambiguous, and is read as:
    - the parameter's own number where its display is a bare number ("time_a=3" is 3,
      "eq_boost=0.5" is +0.5), and then it must lie in that range;
    - a normalised value otherwise ("mix=0.5" is 50 %, "feedback=1" is 110 %), kept exactly
      as given, and then it must lie from 0 to 1.
    A choice also takes its index: "mode=#1" is "Stereo". */
struct ReadValue
{
    std::optional<float> normalised;   // empty when the text cannot be read
    juce::String error;                // then: why, and the forms the parameter takes
};

/** Reads a value for the parameter. Its value is left as it was, though it moves while
    the text is tried. */
ReadValue readParameterValue (juce::AudioParameterFloatTavrox& parameter, const juce::String& typed);

/** True where the display is a bare number, so that a bare typed number is in its units. */
bool readsBareNumbersInUnits (const juce::AudioParameterFloatTavrox& parameter);

/** "200 Hz to 20 kHz", or a choice's "#0 Link A-B, #1 Stereo, ...". */
juce::String rangeText (const juce::AudioParameterFloatTavrox& parameter);

/** The list --list-parameters prints: identifier, name, range and default, one line each. */
juce::String parameterListing (const juce::AudioProcessor& processor);
