// The standalone player's own tempo: what the user types, what its settings keep, and
// that the synchronised delays follow it.
#include "EngineHarness.h"
#include "packaging/standalone/PlayerTempo.h"

TEST (PlayerTempo, TheSynchronisedDelaysFollowIt)
{
    // Four sixteenths of a bar of 4/4 at 48 kHz.
    for (const auto& [bpm, echo] : { std::pair { 120.0, 24000 }, { 90.0, 32000 }, { 160.0, 18000 } })
    {
        EngineHarness h;
        PlayerTempo tempo;
        tempo.setBpm (bpm);
        h.processor.setPlayHead (&tempo);
        h.set ("mix", 1.0f);
        const auto out = h.click (echo + 10, 0.5f);
        EXPECT_EQ (firstNonSilent (out), echo) << bpm << " bpm";
        h.processor.setPlayHead (nullptr);
    }
}

TEST (PlayerTempo, ReadsWhatUsersTypeAndWhatItsSettingsKeep)
{
    const struct { const char* text; std::optional<double> read; } typed[] = {
        { "90", 90.0 }, { " 140.5 bpm ", 140.5 }, { "72BPM", 72.0 }, { ".5", 0.5 },
        { "", std::nullopt }, { "fast", std::nullopt }, { "-90", std::nullopt }, { "1e3", std::nullopt },
        { "1.2.3", std::nullopt }, { ".", std::nullopt }, { "bpm", std::nullopt },
    };
    for (const auto& t : typed)
        EXPECT_EQ (PlayerTempo::parse (t.text), t.read) << '"' << t.text << '"';

    // Saved values are read as typed ones and held within the range; anything else keeps 120.
    const struct { const char* saved; double bpm; } settings[] = {
        { nullptr, 120.0 }, { "97.5", 97.5 }, { "5", 20.0 }, { "5000", 999.0 }, { "garbage", 120.0 },
    };
    for (const auto& s : settings)
    {
        juce::PropertySet stored;
        if (s.saved != nullptr)
            stored.setValue (PlayerTempo::settingsKey, s.saved);
        PlayerTempo tempo;
        tempo.restoreFrom (stored);
        EXPECT_DOUBLE_EQ (tempo.getBpm(), s.bpm) << (s.saved != nullptr ? s.saved : "(none)");

        juce::PropertySet again;
        tempo.saveTo (again);
        PlayerTempo restored;
        restored.setBpm (60.0);
        restored.restoreFrom (again);
        EXPECT_DOUBLE_EQ (restored.getBpm(), tempo.getBpm());
    }

    PlayerTempo tempo;
    tempo.setBpm (std::nan (""));
    EXPECT_EQ (tempo.describe(), "120 bpm");
    tempo.setBpm (97.5);
    EXPECT_EQ (tempo.describe(), "97.5 bpm");
}
