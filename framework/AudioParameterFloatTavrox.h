#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "framework/RelaxedFlag.h"
#include "framework/ValueSmoother.h"

#include <string>
#include <vector>

class ParameterSlider;

namespace juce
{

/** A host parameter whose value is normalised 0..1 at the host boundary, with its
    own description of what the value means: a real range, a unit kind that decides
    the mapping and the display text, a suffix, optional choice texts, and a smoother
    that the engine can use to glide the value. */
class AudioParameterFloatTavrox : public AudioParameterFloat
{
public:
    /** How the normalised value maps to the displayed value. */
    enum UnitKind : int32_t
    {
        linear = 0,
        wholeNumber = 1,
        percent = 2,
        cubic = 3,
        gainDb = 4,
        gainDbHigh = 5,
        frequency = 6,
        logarithmic = 7,
        fifteen = 8,
        octaves = 9,
        choice = 10,
        signedLinear = 11,
        ratio = 12,
        duration = 13
    };

    AudioParameterFloatTavrox (const String& identifier, const String& parameterName,
                               float minimum, float maximum, float normalisedDefault,
                               int32_t kind, const char* suffixText);

    AudioParameterFloatTavrox (const String& identifier, const String& parameterName,
                               int32_t defaultIndex, const std::vector<std::string>& choiceTexts,
                               int32_t steps);

    ~AudioParameterFloatTavrox() override;

    /** The display text of a normalised value; the maximum length is not used. */
    String valueToText (float normalisedValue, int32_t maximumLength = 0) const;

    /** Reads a typed text in the parameter's own unit, as the inverse of its display.
        Returns the normalised value, or the present value when the text is not understood. */
    float textToValue (const String& text) const;

    /** The choice index of the present value (0 unless this is a choice parameter). */
    int32_t getChoiceIndex() const noexcept;

    /** True once the engine glides this parameter and the glide has not arrived. */
    bool isSmoothing() const noexcept;

    /** A glide has arrived when it is this close to its target. */
    static constexpr float arrivedWithin = 0.001f;

    /** Moves the smoother one step towards the present value and returns it. */
    float nextSmoothedValue() noexcept;

    ValueSmoother smoother;
    ParameterSlider* attachedSlider = nullptr;   // the knob showing this parameter, not owned

    /** Raised on every change of the value, whoever makes it (host automation, the
        host's own controls, the editor, a load), so that the engine takes it over
        before its next frame. Set by the processor that owns the parameter. */
    RelaxedFlag* changeFlag = nullptr;

    const int32_t unitKind;
    const float defaultValue;
    int32_t numSteps = 0;
    const float minValue;
    const float maxValue;
    const std::vector<std::string> choices;
    const String suffix;

private:
    AudioParameterFloatTavrox (const String& identifier, const String& parameterName, float minimum,
                               float maximum, float normalisedDefault, int32_t kind,
                               const String& suffixText, std::vector<std::string> choiceTexts,
                               int32_t steps);

    void valueChanged (float newValue) override;
    int32_t choiceIndexFor (float normalisedValue) const noexcept;
    String formatDisplayValue (float n) const;

    bool smoothingActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatTavrox)
};

/** "20 sec", "1 minute", "50 ms": the count of the largest non-zero unit of a duration. */
String durationText (double seconds);

/** "20.0 Hz", "632 Hz", "2.0 kHz", or the period of a rate below 0.3 Hz. */
String frequencyText (float hz, const String& suffix);

} // namespace juce
