// velmora-render's --set values: read in the parameters' own units, bare numbers by one rule.
#include "ParameterValues.h"
#include "../TestHelpers.h"

#include <regex>

namespace
{
    // One row of the tables below. The typed text is read for the parameter with this id, and the
    // result is turned back into display text to compare with shown, so a row can type "2500 Hz"
    // and expect "2.5 kHz". The pointers are not owned; the rows use string literals.
    struct ValueCase
    {
        const char* id;
        const char* typed;
        const char* shown;   // the display of the value read; nullptr where it is refused
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // ValueCase. Without it a failing case would be printed as the raw bytes of its pointers.
    void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.id << "=\"" << c.typed << "\""; }

    // Instantiated suites are registered with their prefix, as in WithUnits/SetValue, so the plain
    // TESTs named SetValue further down can use a different fixture class without a clash.
    class SetValue : public ::testing::TestWithParam<ValueCase> {};

    TEST_P (SetValue, IsReadByTheRule)
    {
        VelmoraDelayAudioProcessor processor;
        const auto& c = GetParam();
        auto& parameter = parameterById (processor, c.id);
        const float before = parameter.get();
        const auto read = readParameterValue (parameter, c.typed);

        // Exact float comparison is right here: reading only computes a value, so the parameter
        // must hold the very same number as before.
        EXPECT_EQ (parameter.get(), before) << "reading moved " << c.id;
        if (c.shown == nullptr)
        {
            EXPECT_FALSE (read.normalised) << c.id << "=" << c.typed << " read as " << read.normalised.value_or (-1.0f);
            EXPECT_TRUE (read.error.contains (parameter.name)) << utf8 (read.error);
        }
        else
        {
            // ASSERT rather than EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE (read.normalised) << c.id << "=" << c.typed << ": " << utf8 (read.error);
            EXPECT_EQ (utf8 (parameter.valueToText (*read.normalised).trim()), c.shown) << c.id << "=" << c.typed;
        }
    }

    // Case and spacing of the unit do not matter, and a value with a unit is clamped to the range:
    // 200 % of feedback becomes 110 %.
    INSTANTIATE_TEST_SUITE_P (WithUnits, SetValue, ::testing::Values (
        ValueCase { "feedback", "40 %", "40 %" }, ValueCase { "feedback", "40%", "40 %" }, ValueCase { "feedback", "  40 %  ", "40 %" },
        ValueCase { "lp_freq", "2.5 kHz", "2.5 kHz" }, ValueCase { "lp_freq", "2.5khz", "2.5 kHz" },
        ValueCase { "lp_freq", "2.5  KHZ", "2.5 kHz" }, ValueCase { "lp_freq", "2500 Hz", "2.5 kHz" },
        ValueCase { "input", "-6 dB", "-6.0 dB" }, ValueCase { "input", "off", "OFF" },
        ValueCase { "lfo_sped", "20 sec", "20 sec" }, ValueCase { "lfo_sped", "0.45 Hz", "0.45 Hz" },
        // beyond the range: limited, as the editor does
        ValueCase { "lp_freq", "50 kHz", "20 kHz" }, ValueCase { "feedback", "200 %", "110 %" }, ValueCase { "hp_freq", "5 Hz", "20.0 Hz" }));

    // A bare 1 shows the two rules apart: for feedback it is the top of the range, 110 %, but for
    // time_a it is the value 1, not the maximum of 16. Choices take normalised positions that are
    // not evenly spread: equal fifths would put 0.22 in Stereo, yet it selects Pingpong.
    INSTANTIATE_TEST_SUITE_P (BareNumbers, SetValue, ::testing::Values (
        // normalised where the display is not a bare number
        ValueCase { "mix", "0.5", "50 %" }, ValueCase { "mix", "0", "0 %" }, ValueCase { "mix", "1", "100 %" },
        ValueCase { "feedback", "1", "110 %" }, ValueCase { "mode", "0.22", "Pingpong" }, ValueCase { "units", "0.4", "Sec" },
        // in the parameter's units where it is
        ValueCase { "time_a", "3", "3" }, ValueCase { "time_a", "1", "1" }, ValueCase { "time_a", "16", "16" },
        ValueCase { "eq_boost", "0", "0.0" }, ValueCase { "eq_boost", "0.5", "+0.5" }, ValueCase { "eq_boost", "-3", "-3.0" }));

    // Names match whatever their case, and # marks a zero-based index. "16ths" must find its own
    // entry although "16ths/10" begins with the same text.
    INSTANTIATE_TEST_SUITE_P (Choices, SetValue, ::testing::Values (
        ValueCase { "mode", "Stereo", "Stereo" }, ValueCase { "mode", "pong rev.", "Pong rev." }, ValueCase { "mode", "#1", "Stereo" },
        ValueCase { "mode", "#4", "Pong rev." }, ValueCase { "mode", "#0", "Link A-B" },
        ValueCase { "units", "Sec", "Sec" }, ValueCase { "units", "16ths/10", "16ths/10" }, ValueCase { "units", "16ths", "16ths" }));

    // Bare numbers out of range are refused, not clamped like those with units. For time_a, 0.5
    // fails because it is below 1, with no fallback to a normalised reading. "1e999" overflows a
    // double to infinity.
    INSTANTIATE_TEST_SUITE_P (Refused, SetValue, ::testing::Values (
        ValueCase { "feedback", "40", nullptr }, ValueCase { "feedback", "-0.1", nullptr }, ValueCase { "mix", "1.5", nullptr },
        ValueCase { "feedback", "40 dB", nullptr }, ValueCase { "lp_freq", "2500", nullptr }, ValueCase { "lp_freq", "2.5 kz", nullptr },
        ValueCase { "input", "-6", nullptr }, ValueCase { "input", "of", nullptr },
        ValueCase { "time_a", "0", nullptr }, ValueCase { "time_a", "0.5", nullptr }, ValueCase { "time_a", "17", nullptr },
        ValueCase { "time_a", "3 sec", nullptr }, ValueCase { "eq_boost", "3.5", nullptr },
        ValueCase { "mode", "Sterio", nullptr }, ValueCase { "mode", "#5", nullptr }, ValueCase { "mode", "#-1", nullptr },
        ValueCase { "mode", "#", nullptr }, ValueCase { "mode", "2", nullptr }, ValueCase { "mix", "#1", nullptr },
        ValueCase { "mix", "", nullptr }, ValueCase { "mix", "abc", nullptr }, ValueCase { "mix", "nan", nullptr },
        ValueCase { "mix", "inf", nullptr }, ValueCase { "mix", "1e999", nullptr }));

    // Feedback displays whole percents, so a value passed through its text would lose these
    // digits. The comparison is therefore on the float itself.
    TEST (SetValue, PlainNormalisedValuesAreKeptExactly)
    {
        VelmoraDelayAudioProcessor processor;
        for (const auto* typed : { "0.3647", "0.123456789", "1e-7" })
        {
            const auto read = readParameterValue (parameterById (processor, "feedback"), typed);
            ASSERT_TRUE (read.normalised) << typed;
            EXPECT_EQ (*read.normalised, (float) std::strtod (typed, nullptr)) << typed;
        }
    }

    TEST (SetValue, ARefusalNamesTheFormsTheParameterTakes)
    {
        VelmoraDelayAudioProcessor processor;
        // Each named text is a fragment the error must contain, so the wording around it can
        // change freely.
        const struct { const char* id; const char* typed; const char* named; } cases[] = {
            { "lp_freq", "2.5 kz", "200 Hz to 20 kHz as a number with Hz or kHz" },
            { "feedback", "40", "\"40 %\"" },
            { "mode", "Sterio", "an index from #0 to #4" },
            { "mode", "3", "#3" },
            { "time_a", "0", "from 1 to 16" },
            { "input", "-6", "or OFF" },
        };
        for (const auto& c : cases)
        {
            const auto error = readParameterValue (parameterById (processor, c.id), c.typed).error;
            EXPECT_TRUE (error.contains (c.named)) << c.id << "=" << c.typed << ": " << utf8 (error);
        }
    }

    TEST (ParameterListing, GivesEveryParameterItsRangeAndDefault)
    {
        VelmoraDelayAudioProcessor processor;
        juce::StringArray lines;
        lines.addLines (parameterListing (processor).trimEnd());
        ASSERT_EQ (lines.size(), processor.getParameters().size() + 1);   // and a heading
        // Compares the whole first word, so an id that merely begins with the one sought is not
        // taken for it. An unknown id gives an empty string, which fails the checks that look for
        // text.
        auto lineOf = [&] (const char* id)
        {
            for (const auto& line : lines)
                if (line.upToFirstOccurrenceOf (" ", false, false) == id)
                    return utf8 (line);
            return std::string();
        };
        // regex_match has to cover the entire line, while each " +" leaves the column padding
        // free.
        EXPECT_TRUE (std::regex_match (lineOf ("lp_freq"), std::regex ("lp_freq +Lowpass freq\\. +20 kHz +200 Hz to 20 kHz"))) << lineOf ("lp_freq");
        EXPECT_NE (lineOf ("mode").find ("Pingpong  #0 Link A-B, #1 Stereo, #2 Pingpong, #3 Stereo rev., #4 Pong rev."), std::string::npos) << lineOf ("mode");
        EXPECT_NE (lineOf ("time_a").find ("1 to 16 (a bare number is in these units)"), std::string::npos) << lineOf ("time_a");
        // The note belongs only to parameters whose bare numbers are in their own units; mix
        // displays a percentage, so its bare numbers are normalised.
        EXPECT_EQ (lineOf ("mix").find ("bare number"), std::string::npos) << lineOf ("mix");
    }
}
