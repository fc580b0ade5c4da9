#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <optional>

/** The standalone player's transport: a tempo the user sets, in 4/4, for the
    tempo-synchronised delays, which have no host to follow there. It is kept with the
    player's other settings. The audio thread reads it; the message thread sets it. */
class PlayerTempo : public juce::AudioPlayHead
{
public:
    static constexpr double defaultBpm = 120.0;
    static constexpr double slowestBpm = 20.0;
    static constexpr double fastestBpm = 999.0;
    static constexpr const char* settingsKey = "tempo";

    double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }

    /** Held within slowestBpm .. fastestBpm; what is not a number changes nothing. */
    void setBpm (double newBpm) noexcept
    {
        if (std::isfinite (newBpm))
            bpm.store (juce::jlimit (slowestBpm, fastestBpm, newBpm), std::memory_order_relaxed);
    }

    /** A tempo as a user types it: a decimal number, optionally followed by "bpm". */
    static std::optional<double> parse (const juce::String& typed)
    {
        auto text = typed.trim();
        if (text.endsWithIgnoreCase ("bpm"))
            text = text.dropLastCharacters (3).trimEnd();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.')
            || text == ".")
            return std::nullopt;
        return text.getDoubleValue();
    }

    /** The tempo as the player shows it: whole beats without decimals. */
    juce::String describe() const
    {
        const double b = getBpm();
        return (b == std::round (b) ? juce::String (juce::roundToInt (b)) : juce::String (b, 1)) + " bpm";
    }

    /** The saved tempo; a missing or unreadable one leaves the tempo as it is. */
    void restoreFrom (const juce::PropertySet& settings)
    {
        if (const auto saved = parse (settings.getValue (settingsKey)))
            setBpm (*saved);
    }

    void saveTo (juce::PropertySet& settings) const { settings.setValue (settingsKey, getBpm()); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (getBpm());
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

private:
    std::atomic<double> bpm { defaultBpm };
};
