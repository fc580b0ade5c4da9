/*
 * Builds parameters whose stored value stays normalised: the JUCE base gets a 0..1 range, and the
 * real range is kept beside it. Both public constructors delegate to the private one, which sets
 * the default. Later changes arrive in valueChanged(), which raises the flag the processor polls;
 * the audio side then reads the value as a choice index or as a glide through the smoother.
 */
#include "framework/AudioParameterFloatTavrox.h"

namespace juce
{

namespace
{
    String defaultSuffixFor (int32_t kind)
    {
        switch (kind)
        {
            case AudioParameterFloatTavrox::percent:    return "%";
            case AudioParameterFloatTavrox::gainDb:
            case AudioParameterFloatTavrox::gainDbHigh: return "dB";
            case AudioParameterFloatTavrox::frequency:  return "Hz";
            case AudioParameterFloatTavrox::octaves:    return "oct";
            case AudioParameterFloatTavrox::ratio:      return ":1";
            default:                                    return {};
        }
    }

    // A null or empty text falls back to the unit of the kind, so an empty text does not suppress
    // it: percent with "" still gives "%".
    String suffixFor (int32_t kind, const char* suffixText)
    {
        if (suffixText != nullptr && *suffixText != 0)
            return String::fromUTF8 (suffixText);

        return defaultSuffixFor (kind);
    }

    // Rounds to the nearest integer, halves away from zero.
    int32_t roundToIndex (float x) noexcept
    {
        return (int32_t) std::lround (x);
    }
}

AudioParameterFloatTavrox::AudioParameterFloatTavrox (const String& identifier, const String& parameterName,
                                                      float minimum, float maximum, float normalisedDefault,
                                                      int32_t kind, const char* suffixText)
    : AudioParameterFloatTavrox (identifier, parameterName, minimum, maximum, normalisedDefault, kind,
                                 suffixFor (kind, suffixText), {}, 0)
{
}

// The default index becomes a fraction of the sweep: index 2 of 5 steps is 2 / 4 = 0.5, which
// choiceIndexFor() turns back into 2. There must be at least two steps, since the divisor is steps
// - 1.
AudioParameterFloatTavrox::AudioParameterFloatTavrox (const String& identifier, const String& parameterName,
                                                      int32_t defaultIndex, const std::vector<std::string>& choiceTexts,
                                                      int32_t steps)
    : AudioParameterFloatTavrox (identifier, parameterName, 0.0f, 1.0f,
                                 (float) defaultIndex / (float) (steps - 1),
                                 choice, {}, choiceTexts, steps)
{
}

// The text functions capture this before the members are initialised, so they must not be called
// until construction is complete.
AudioParameterFloatTavrox::AudioParameterFloatTavrox (const String& identifier, const String& parameterName, float minimum,
                                                      float maximum, float normalisedDefault, int32_t kind,
                                                      const String& suffixText, std::vector<std::string> choiceTexts,
                                                      int32_t steps)
    : AudioParameterFloat (ParameterID { identifier, 0 }, parameterName, NormalisableRange<float> (0.0f, 1.0f), normalisedDefault,
                           AudioParameterFloatAttributes()
                               .withStringFromValueFunction ([this] (float v, int length) { return valueToText (v, length); })
                               .withValueFromStringFunction ([this] (const String& text) { return textToValue (text); })),
      unitKind (kind),
      defaultValue (normalisedDefault),
      numSteps (steps),
      minValue (minimum),
      maxValue (maximum),
      choices (std::move (choiceTexts)),
      suffix (suffixText)
{
    // AudioParameterFloat makes setValue() private, hence the call through the base class.
    // changeFlag is still null here, so valueChanged() raises nothing.
    static_cast<AudioProcessorParameter&> (*this).setValue (normalisedDefault);
    sendValueChangedMessageToListeners (normalisedDefault);
}

AudioParameterFloatTavrox::~AudioParameterFloatTavrox() = default;

void AudioParameterFloatTavrox::valueChanged (float)
{
    if (changeFlag != nullptr)
        *changeFlag = true;
}

int32_t AudioParameterFloatTavrox::choiceIndexFor (float normalisedValue) const noexcept
{
    // lround() has no defined result for NaN or infinity, so those give index 0. Otherwise 5 steps
    // at 0.4 give 1.6, rounded to 2.
    if (unitKind != choice || numSteps <= 1 || ! std::isfinite (normalisedValue))
        return 0;

    return roundToIndex ((float) (numSteps - 1) * normalisedValue);
}

int32_t AudioParameterFloatTavrox::getChoiceIndex() const noexcept
{
    return choiceIndexFor (get());
}

bool AudioParameterFloatTavrox::isSmoothing() const noexcept
{
    // smoothingActive stays up after the first nextSmoothedValue(), so from then on the distance
    // to the target decides.
    return smoothingActive && smoother.isFartherThan (arrivedWithin);
}

float AudioParameterFloatTavrox::nextSmoothedValue() noexcept
{
    smoothingActive = true;
    // The target is read afresh on each call, so a change in mid-glide redirects the glide.
    smoother.target = get();
    return smoother.next();
}

} // namespace juce
