// Display texts of every unit kind, and typed text read back in the parameter's own unit.
#include "TestHelpers.h"

namespace
{
    using P = AudioParameterFloatTavrox;

    // One row of the display table. The numbers follow from the parameter's range: feedback 30/110
    // of a range up to 110 shows 30 %, and time_a at 0.1 is 1 + 0.1 · 15 = 2.5, shown as 3. For
    // input, the cube of 0.5 times the gain of +10 dB is 0.125 · 3.162 = 0.395, which is -8.1 dB.
    struct TextCase
    {
        const char* id;
        // Normalised position from 0 to 1, as a host passes it, not a value in the parameter's
        // unit.
        float value;
        // Compared exactly, so trailing and padding spaces are part of the expectation.
        const char* text;
    };

    // Choices are spread over a fixed number of steps, not over the texts that exist: mode uses
    // round (value · 9), so 0.44 gives 3.96 and index 4, while 0.5 gives index 5, which has no
    // text. Frequencies interpolate logarithmically: hp_freq at 0.5 is 20 · sqrt (2000 / 20) = 200
    // Hz.
    class DelayParameterText : public ::testing::TestWithParam<TextCase> {};

    // For lfo_sped, slow rates appear as a period: 0.25 gives about 0.15 Hz, or 6.7 seconds, and
    // the display rounds down to 6 sec. For eq_boost, 0.51 is +0.06, which still shows as zero,
    // while 0.52 is +0.12 and shows +0.1.
    TEST_P (DelayParameterText, MatchesTheTable)
    {
        VelmoraDelayAudioProcessor processor;
        const auto& c = GetParam();
        // The second argument of getText() is the longest text the host accepts; 100 characters
        // leave these texts uncut.
        EXPECT_EQ (utf8 (host (parameterById (processor, c.id)).getText (c.value, 100)), c.text) << c.id << " at " << c.value;
    }

    // Defaults and both ends of every range, spaces included.
    INSTANTIATE_TEST_SUITE_P (DefaultsAndEnds, DelayParameterText, ::testing::Values (
        TextCase { "input", 0.681292f, "-0.0 dB" }, TextCase { "input", 0.0f, "OFF" }, TextCase { "input", 1.0f, "+10.0 dB" },
        TextCase { "input", 0.5f, "-8.1 dB" },
        TextCase { "stereo", 0.7f, "70 %" }, TextCase { "stereo", 0.0f, "0 %" }, TextCase { "stereo", 1.0f, "100 %" },
        TextCase { "mix", 0.3f, "30 %" }, TextCase { "mix", 0.999f, "100 %" }, TextCase { "mix", 0.004f, "0 %" },
        TextCase { "feedback", 30.0f / 110.0f, "30 %" }, TextCase { "feedback", 0.0f, "0 %" }, TextCase { "feedback", 1.0f, "110 %" },
        TextCase { "time_a", 0.1875f, "4 " }, TextCase { "time_a", 0.0f, "1 " }, TextCase { "time_a", 1.0f, "16 " },
        TextCase { "time_a", 0.1f, "3 " },   // 2.5 shows the 3 the engine rounds to
        TextCase { "time_b", 0.125f, "3 " },
        TextCase { "mode", 2.0f / 9.0f, "Pingpong" }, TextCase { "mode", 0.0f, "Link A-B" }, TextCase { "mode", 0.44f, "Pong rev." },
        TextCase { "mode", 0.5f, "" }, TextCase { "mode", 0.6f, "" }, TextCase { "mode", 1.0f, "" },
        TextCase { "units", 0.0f, "16ths" }, TextCase { "units", 0.2f, "16ths/10" }, TextCase { "units", 0.4f, "Sec" },
        TextCase { "units", 0.6f, "Msec" }, TextCase { "units", 0.8f, "" },
        TextCase { "hp_freq", 0.0f, "20.0 Hz" }, TextCase { "hp_freq", 0.5f, "200 Hz" }, TextCase { "hp_freq", 1.0f, "2.0 kHz" },
        TextCase { "lp_freq", 1.0f, "20 kHz" }, TextCase { "lp_freq", 0.0f, "200 Hz" },
        TextCase { "eq_boost", 0.5f, "  0.0 " }, TextCase { "eq_boost", 0.51f, "  0.0 " }, TextCase { "eq_boost", 0.52f, "+0.1 " },
        TextCase { "eq_boost", 0.0f, "-3.0 " }, TextCase { "eq_boost", 1.0f, "+3.0 " },
        TextCase { "eq_freq", 0.5f, "632 Hz" }, TextCase { "eq_freq", 0.0f, "100 Hz" }, TextCase { "eq_freq", 1.0f, "4.0 kHz" },
        TextCase { "lfo_amnt", 0.0f, "0 %" },
        TextCase { "lfo_sped", 0.5f, "0.45 Hz" }, TextCase { "lfo_sped", 0.0f, "20 sec" }, TextCase { "lfo_sped", 0.25f, "6 sec" },
        TextCase { "lfo_sped", 0.4f, "3 sec" }, TextCase { "lfo_sped", 1.0f, "4.0 Hz" },
        TextCase { "chorus", 0.0f, "0 %" }, TextCase { "comp", 0.0f, "0 %" }));

    // Unlike TextCase, a row describes a parameter of its own, so a kind can be tested with ranges
    // the delay does not use.
    struct KindCase
    {
        // The range is in the parameter's own unit, while value below is the normalised position
        // within it.
        float minValue, maxValue;
        int kind;
        const char* suffix;
        float value;
        const char* text;
    };

    class UnitKindText : public ::testing::TestWithParam<KindCase> {};

    TEST_P (UnitKindText, FollowsTheKindsRule)
    {
        const auto& c = GetParam();
        // Calls valueToText() directly, without a processor or the host's length limit.
        P parameter ("p", "P", c.minValue, c.maxValue, 0.0f, c.kind, c.suffix);
        EXPECT_EQ (utf8 (parameter.valueToText (c.value)), c.text) << "kind " << c.kind << " at " << c.value;
    }

    // The range decides the decimals as well as the value: linear 0..2 shows 1.00 but 0..10 shows
    // 5.0, and signedLinear shows +0.1 for -3..3 but +6 for -12..12. The cubic row gives 10 · 0.5³
    // = 1.25, printed as +1.2 because the exact tie goes to the even digit. A gainDbHigh of 1 is a
    // gain of about 8, since 20 · log10 (8) = 18.06. The shortest duration is 50.1 ms, rounded
    // down to 50.
    INSTANTIATE_TEST_SUITE_P (Kinds, UnitKindText, ::testing::Values (
        KindCase { 0, 1, P::linear, "", 0.25f, "0.2 " },          // plain 0..1 shows n itself
        KindCase { 0, 2, P::linear, "", 0.5f, "1.00 " },
        KindCase { -2, 2, P::linear, "", 1.0f, "+2.00 " },
        KindCase { 0, 10, P::linear, "", 0.5f, "5.0 " },
        KindCase { 0, 10, P::cubic, "", 0.5f, "+1.2 " }, KindCase { 0, 10, P::cubic, "", 0.0f, "OFF" },
        KindCase { 0, 1, P::gainDbHigh, "", 1.0f, "+18.1 dB" },
        KindCase { 1, 100, P::logarithmic, "", 0.0f, "1.00 " }, KindCase { 1, 100, P::logarithmic, "", 1.0f, "100 " },
        KindCase { 0, 1, P::fifteen, "", 0.5f, "+7.5 " },
        KindCase { 0, 1, P::octaves, "", 1.0f, "5.0 oct" },
        KindCase { -3, 3, P::signedLinear, "", 0.5f, "  0.0 " }, KindCase { -3, 3, P::signedLinear, "", 0.51f, "  0.0 " },
        KindCase { -3, 3, P::signedLinear, "", 0.52f, "+0.1 " }, KindCase { -3, 3, P::signedLinear, "", 0.0f, "-3.0 " },
        KindCase { -12, 12, P::signedLinear, "", 0.5f, "  0 " }, KindCase { -12, 12, P::signedLinear, "", 0.75f, "+6 " },
        KindCase { 1, 20, P::ratio, "", 1.0f, "20:1" }, KindCase { 1, 20, P::ratio, "", 0.0f, "1.0:1" },
        KindCase { 0.0501f, 100, P::duration, "", 0.0f, "50 ms" },
        KindCase { 60, 120, P::duration, "", 0.0f, "1 minute" },
        KindCase { 0.04999f, 4, P::frequency, "", 0.5f, "0.45 Hz" },
        KindCase { 0, 1, 99, "", 0.5f, "0.5 " }));               // unknown kinds behave like kind 0

    // Exactly 1000 Hz stays in Hz and only values above it change to kHz, where the decimal is
    // gone by 19.5 kHz. Very low rates are shown as a period, so 0.05 Hz becomes 1 / 0.05 = 20
    // sec; zero has no period and stays 0 Hz.
    TEST (FrequencyText, SwitchesUnitsAtItsBoundaries)
    {
        const struct { float hz; const char* text; } cases[] = {
            { 1000.0f, "1000 Hz" }, { 1000.5f, "1.0 kHz" }, { 19000.0f, "19.0 kHz" }, { 19500.0f, "20 kHz" },
            { 20.0f, "20.0 Hz" }, { 632.46f, "632 Hz" }, { 2000.0f, "2.0 kHz" }, { 20000.0f, "20 kHz" },
            { 0.45f, "0.45 Hz" }, { 0.05f, "20 sec" }, { 0.0f, "0 Hz" }, { 2.99f, "2.99 Hz" }, { 29.9f, "29.9 Hz" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (utf8 (juce::frequencyText (c.hz, "Hz")), c.text) << c.hz;
    }

    // The remainder is dropped, not rounded: 90 seconds is 1 minute and 3.47 seconds is 3 sec. The
    // word follows the count, as in 2 hours but 1 day. A tenth of a microsecond is less than one
    // of the smallest unit, so its text is empty.
    TEST (DurationText, ShowsOnlyTheLargestUnitRoundedDown)
    {
        const struct { double seconds; const char* text; } cases[] = {
            { 20.004, "20 sec" }, { 90.0, "1 minute" }, { 3.47, "3 sec" }, { 0.05, "50 ms" }, { 1.0, "1 sec" },
            { 7200.0, "2 hours" }, { 86400.0, "1 day" }, { 0.0000015, "1 micros" }, { 0.0000001, "" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (utf8 (juce::durationText (c.seconds)), c.text) << c.seconds;
    }

    TEST (ChoiceText, IndexWithoutTextIsEmptyAndNoListSaysSo)
    {
        // The final 10 is the number of steps, independent of the five texts, so the index is
        // round (value · 9). Indices 5 to 9 are therefore reachable without having a text.
        P five ("c", "C", 0, { "a", "b", "c", "d", "e" }, 10);
        EXPECT_EQ (utf8 (five.valueToText (0.5f)), "");      // 4.5 rounds up to index 5
        // 0.44 · 9 = 3.96 rounds to 4, the last index with a text.
        EXPECT_EQ (utf8 (five.valueToText (0.44f)), "e");
        // A missing list is told apart from an index without text: it gives a fixed message, not
        // an empty string.
        P empty ("c", "C", 0, {}, 10);
        EXPECT_EQ (utf8 (empty.valueToText (0.0f)), "Modes not set!");
    }

    // Infinities go to the end on their own side. NaN has no side and takes the lower end, which
    // for input reads OFF.
    TEST (ParameterText, NonFiniteValuesGiveTheNearestEndsText)
    {
        VelmoraDelayAudioProcessor processor;
        auto& input = parameterById (processor, "input");
        EXPECT_EQ (utf8 (input.valueToText (std::numeric_limits<float>::quiet_NaN())), "OFF");
        EXPECT_EQ (utf8 (input.valueToText (std::numeric_limits<float>::infinity())), "+10.0 dB");
        EXPECT_EQ (utf8 (input.valueToText (-std::numeric_limits<float>::infinity())), "OFF");
    }

    TEST (ParameterConstruction, DefaultIsTheJuceDefaultAndTheValue)
    {
        VelmoraDelayAudioProcessor processor;
        for (auto* p : processor.getParameters())
        {
            // The cast must succeed for every parameter the processor registers; ASSERT ends the
            // test before a null pointer is used.
            auto* t = dynamic_cast<AudioParameterFloatTavrox*> (p);
            ASSERT_NE (t, nullptr);
            // defaultValue is normalised, so it can be compared directly with what the host reads.
            EXPECT_FLOAT_EQ (host (*t).getDefaultValue(), t->defaultValue) << t->paramID;
            EXPECT_FLOAT_EQ (host (*t).getValue(), t->defaultValue) << t->paramID;
        }
        // Index 2 of 0 to 9, the position the display table shows as Pingpong.
        EXPECT_FLOAT_EQ (parameterById (processor, "mode").defaultValue, 2.0f / 9.0f);
    }

    //==============================================================================
    struct TypedCase
    {
        const char* id;
        const char* typed;
        const char* shown;   // the display of the value the text sets
    };

    class TypedText : public ::testing::TestWithParam<TypedCase> {};

    // Text goes to a normalised value and back to text. Comparing the display means the value is
    // checked only to the precision shown.
    TEST_P (TypedText, IsReadInTheParametersOwnUnit)
    {
        VelmoraDelayAudioProcessor processor;
        const auto& c = GetParam();
        auto& parameter = host (parameterById (processor, c.id));
        const float value = parameter.getValueForText (c.typed);
        EXPECT_EQ (utf8 (parameter.getText (value, 100)), c.shown) << c.id << " typed " << c.typed;
    }

    // Numbers beyond the range go to the nearest end: 250 on mix gives 100 %, and 0 on time_a
    // gives 1. Choice names ignore case. The odd exponent is only 5 · 10¹ with leading zeros, so
    // it must read as 50. Times typed for lfo_sped are turned back into a rate, and since the
    // display rounds down, 6 sec must not come back a trace short or it would show 5.
    INSTANTIATE_TEST_SUITE_P (EveryKindOfTheDelay, TypedText, ::testing::Values (
        TypedCase { "mix", "50", "50 %" }, TypedCase { "mix", "50 %", "50 %" }, TypedCase { "mix", "250", "100 %" },
        TypedCase { "mix", "5e0000000000001 %", "50 %" },
        TypedCase { "input", "-6 dB", "-6.0 dB" }, TypedCase { "input", "-6", "-6.0 dB" }, TypedCase { "input", "OFF", "OFF" },
        TypedCase { "input", "+3.5 dB", "+3.5 dB" }, TypedCase { "input", "40", "+10.0 dB" },
        TypedCase { "feedback", "75 %", "75 %" }, TypedCase { "feedback", "110", "110 %" },
        TypedCase { "time_a", "7", "7 " }, TypedCase { "time_a", "16 ", "16 " }, TypedCase { "time_a", "0", "1 " },
        TypedCase { "mode", "Stereo rev.", "Stereo rev." }, TypedCase { "mode", "link a-b", "Link A-B" },
        TypedCase { "units", "Msec", "Msec" },
        TypedCase { "hp_freq", "2k", "2.0 kHz" }, TypedCase { "hp_freq", "632 Hz", "632 Hz" },
        TypedCase { "lp_freq", "2 kHz", "2.0 kHz" }, TypedCase { "lp_freq", "20 kHz", "20 kHz" },
        TypedCase { "hp_freq", "25.5 Hz", "25.5 Hz" },
        TypedCase { "lfo_sped", "20 sec", "20 sec" }, TypedCase { "lfo_sped", "6 sec", "6 sec" },
        TypedCase { "lfo_sped", "0.45 Hz", "0.45 Hz" }, TypedCase { "lfo_sped", "2.50 Hz", "2.50 Hz" },
        TypedCase { "eq_boost", "+1.5", "+1.5 " }, TypedCase { "eq_boost", "-2.0 ", "-2.0 " }, TypedCase { "eq_boost", "0", "  0.0 " },
        TypedCase { "eq_freq", "1.5 kHz", "1.5 kHz" }));

    // Plain TEST can share the name TypedText with the table above because GoogleTest registers
    // that one as EveryKindOfTheDelay/TypedText.
    TEST (TypedText, RoundTripsThroughEveryOtherKind)
    {
        // Each text is one its kind can itself display, so reading and showing it again must
        // reproduce it exactly, padding and decimals included. For example, 4.0:1 must be read as
        // 4, and 1 minute as 60 seconds within a range of 0.01 to 100.
        const struct { float minValue, maxValue; int kind; const char* text; } cases[] = {
            { 0, 10, P::cubic, "+2.5 " }, { 0, 10, P::cubic, "OFF" },
            { 0, 1, P::gainDbHigh, "+12.0 dB" },
            { 1, 100, P::logarithmic, "42 " }, { 1, 100, P::logarithmic, "2.50 " },
            { 0, 1, P::fifteen, "+7.5 " }, { 0, 1, P::octaves, "2.5 oct" },
            { -12, 12, P::signedLinear, "+6 " }, { -12, 12, P::signedLinear, "  0 " },
            { 1, 20, P::ratio, "4.0:1" }, { 1, 20, P::ratio, "20:1" },
            { 0.01f, 100, P::duration, "3 sec" }, { 0.01f, 100, P::duration, "50 ms" }, { 0.01f, 100, P::duration, "1 minute" },
            { 0, 1, P::linear, "0.7 " },
        };
        for (const auto& c : cases)
        {
            P parameter ("p", "P", c.minValue, c.maxValue, 0.0f, c.kind, "");
            EXPECT_EQ (utf8 (parameter.valueToText (host (parameter).getValueForText (c.text))), c.text) << "kind " << c.kind;
        }
    }

    TEST (TypedText, BrokenUtf8IsReadSafely)
    {
        // An overlong zero once made JUCE's string copy run past its buffer (found by fuzzing).
        VelmoraDelayAudioProcessor processor;
        // The digits ahead of the broken bytes must still count. The last text ends in the middle
        // of a multi-byte character, so a reader that relied on the announced length would pass
        // the terminator.
        auto& mix = host (parameterById (processor, "mix"));
        const struct { const char* bytes; const char* shown; } cases[] = {
            { "50\xc0\x80 %", "50 %" }, { "25 \xff%", "25 %" }, { "75\xe2\x82", "75 %" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (utf8 (mix.getText (mix.getValueForText (juce::String::fromUTF8 (c.bytes)), 100)), c.shown) << c.shown;
    }

    // getValueForText() answers with the current value when it cannot read the text, so a typing
    // mistake does not move the parameter. The number has to come first, which is why "Hz 20" is
    // refused. An overflowing exponent is refused too, unlike 250 on mix, which is limited to the
    // end of the range.
    TEST (TypedText, NotUnderstoodLeavesTheValueUnchanged)
    {
        VelmoraDelayAudioProcessor processor;
        // These ids cover different readers: percent, frequency, choice, decibels and a rate that
        // may be typed as a time.
        for (const auto* id : { "mix", "hp_freq", "mode", "input", "lfo_sped" })
        {
            auto& parameter = host (parameterById (processor, id));
            for (const auto* typed : { "abc", "", "  ", "Hz 20", "nan", "-", ".", "1e99999999999" })
                EXPECT_FLOAT_EQ (parameter.getValueForText (typed), parameter.getValue()) << id << " typed '" << typed << "'";
        }
    }
}
