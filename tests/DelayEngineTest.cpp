// The echoes: delay times in every unit, routing, feedback, blend and the two mends
// (delays longer than the line, chorus reads behind the write position).
#include "EngineHarness.h"

namespace
{
    constexpr float oneSixteenth = 0.0f;   // time_a/time_b normalised value for 1
    // The time parameters cover 1 to 16, so a value v means 1 + 15 * v: 0.2 gives 4.
    constexpr float fourSixteenths = 0.2f;

    // Ten modes share the range 0 to 1, so index 9 must land on exactly 1 and the divisor is 9,
    // not 10.
    float modeValue (int index) { return (float) index / 9.0f; }

    // A tempo so high that any number of sixteenths is under a frame: the delays are one frame.
    constexpr double oneFrameTempo = 1.0e9;
}

TEST (DelayEngine, FirstEchoComesAfterFourSixteenthsAtExactlyTheBarFraction)
{
    EngineHarness h;   // 48 kHz, 120 bpm, 4/4: a bar is 96000 frames
    h.set ("mix", 1.0f);
    // Ten frames more than the expected delay: an echo that comes early or a few frames late still
    // shows up with its position.
    const auto out = h.click (24010, 0.5f);

    EXPECT_EQ (firstNonSilent (out), 24000);
    EXPECT_LT (out[24000].left + out[24000].right, -0.1f);   // the first pass inverts
    EXPECT_FLOAT_EQ (h.engine().delayA(), 24000.0f);
}

TEST (DelayEngine, WithoutAHostTempoTheDelaysFollow120BpmIn4_4)
{
    const struct { const char* host; bool playHead, position, tempo; } hosts[] = {
        { "no play-head", false, false, false },
        { "a play-head without a position", true, false, false },
        { "a position without tempo or metre", true, true, false },
    };
    for (const auto& host : hosts)
    {
        EngineHarness h (48000.0, host.playHead);
        h.playHead.present = host.position;
        h.playHead.withTempo = host.tempo;
        h.set ("mix", 1.0f);
        const auto out = h.click (24010, 0.5f);
        EXPECT_EQ (firstNonSilent (out), 24000) << host.host;   // four sixteenths of a 2 s bar
    }
}

// Hosts send a tempo only when it changes, or send nonsense: the last real one holds.
TEST (DelayEngine, TheLastTempoAHostGaveHolds)
{
    EngineHarness h;
    h.playHead.bpm = 90.0;   // a bar of 4/4 is 128000 frames
    h.run (512);
    ASSERT_FLOAT_EQ (h.engine().delayA(), 32000.0f);

    const struct { const char* host; bool present, withTempo; double bpm; int numerator; } later[] = {
        { "no position", false, true, 60.0, 3 },
        { "a position without tempo", true, false, 60.0, 3 },
        { "a tempo of 0 and no beats", true, true, 0.0, 0 },
        { "a negative tempo", true, true, -120.0, -4 },
        { "a tempo that is not a number", true, true, std::nan (""), 4 },
    };
    for (const auto& host : later)
    {
        h.playHead.present = host.present;
        h.playHead.withTempo = host.withTempo;
        h.playHead.bpm = host.bpm;
        h.playHead.numerator = host.numerator;
        h.run (512);
        EXPECT_FLOAT_EQ (h.engine().delayA(), 32000.0f) << host.host;
    }

    // Four sixteenths of that bar: the echo comes where the last tempo puts it.
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.0f);
    h.run (40000);
    const auto out = h.click (32010, 0.5f);
    EXPECT_EQ (firstNonSilent (out), 32000);
}

TEST (DelayEngine, LinkModeUsesTimeAForBothTaps)
{
    EngineHarness h;
    h.set ("mode", modeValue (0));
    h.set ("time_a", fourSixteenths);
    // Time B asks for 16 sixteenths, a whole bar of 96000 frames, so a tap B at 24000 can only
    // have come from time A.
    h.set ("time_b", 1.0f);
    h.run (2);
    EXPECT_FLOAT_EQ (h.engine().delayA(), 24000.0f);
    EXPECT_FLOAT_EQ (h.engine().delayB(), 24000.0f);

    // Leaving link mode makes tap B return to its own time. The move of 72000 frames is large
    // enough to jump, so no glide has to be waited for.
    for (int index : { 1, 2, 3, 4, 5, 9 })
    {
        h.set ("mode", modeValue (index));
        h.run (2);
        EXPECT_FLOAT_EQ (h.engine().delayB(), 96000.0f) << "mode index " << index;
    }
}

TEST (DelayEngine, EveryModeIndexRoutesAndSignsTheLoop)
{
    // crossFed says that the first echo of a left click appears on the right, and sign is the
    // extra polarity the mode puts on the loop.
    const struct { int index; bool crossFed; float sign; } modes[] = {
        { 0, false, 1 }, { 1, false, 1 }, { 2, true, 1 }, { 3, false, -1 }, { 4, true, 1 },
        { 5, false, -1 }, { 6, false, 1 }, { 7, false, 1 }, { 8, false, 1 }, { 9, false, 1 },
    };

    for (const auto& m : modes)
    {
        EngineHarness h;
        h.set ("mode", modeValue (m.index));
        h.set ("time_a", oneSixteenth);
        h.set ("time_b", oneSixteenth);
        h.set ("stereo", 1.0f);
        h.set ("mix", 1.0f);
        h.set ("feedback", 0.5f);
        h.settle();
        // A sixteenth is 6000 frames, so 12001 frames end right on the second pass. The click is
        // on the left only and the width is full, which keeps the other side silent enough to tell
        // the routing.
        const auto out = h.click (12001, 0.5f);

        const float firstLeft = out[6000].left, firstRight = out[6000].right;
        const float first = m.crossFed ? firstRight : firstLeft;
        EXPECT_LT (first, -0.1f) << "mode " << m.index;
        EXPECT_NEAR (m.crossFed ? firstLeft : firstRight, 0.0f, 1.0e-6f) << "mode " << m.index;

        // The second pass comes back on the left in every mode: through line B when cross-fed.
        const float second = out[12000].left;
        EXPECT_GT (std::abs (second), 0.05f) << "mode " << m.index;
        // Every pass inverts. With sign 1 the first echo is negative and the second positive, so
        // their product is below zero; with sign -1 the two inversions cancel and both echoes are
        // negative.
        EXPECT_EQ (second * first < 0.0f, m.sign > 0.0f) << "mode " << m.index;
    }
}

TEST (DelayEngine, UnitsSetTheTargetsAndIndicesWithoutAUnitKeepThem)
{
    EngineHarness h;
    h.set ("time_a", fourSixteenths);
    // A mode other than link, so that B follows its own time of 1 while A stands at 4.
    h.set ("mode", modeValue (1));
    h.set ("time_b", oneSixteenth);

    // The times stay at 4 and 1 and only the unit changes: 4 s is 192000 frames and 4 ms is 192.
    // Each change moves both taps by more than 1000 frames, so they jump and two frames are
    // enough. The last row shows that a real unit takes effect again after the two that keep the
    // targets.
    const struct { float units; float delayA, delayB; } steps[] = {
        { 0.0f, 24000.0f, 6000.0f },       // 16ths of the 96000-frame bar
        { 0.2f, 2400.0f, 600.0f },         // 16ths/10
        { 0.4f, 192000.0f, 48000.0f },     // Sec
        { 0.6f, 192.0f, 48.0f },           // Msec
        { 0.8f, 192.0f, 48.0f },           // index 4: no unit, targets stay
        { 1.0f, 192.0f, 48.0f },           // index 5
        { 0.4f, 192000.0f, 48000.0f },
    };
    for (const auto& s : steps)
    {
        h.set ("units", s.units);
        h.run (2);
        EXPECT_FLOAT_EQ (h.engine().delayA(), s.delayA) << "units " << s.units;
        EXPECT_FLOAT_EQ (h.engine().delayB(), s.delayB) << "units " << s.units;
    }
}

TEST (DelayEngine, LargeChangesJumpAndSmallOnesGlideWithinHalfASecond)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        EngineHarness h (rate);
        h.set ("units", 0.4f);   // Sec
        h.set ("time_a", 0.0f);
        h.run (1);
        EXPECT_FLOAT_EQ (h.engine().delayA(), (float) rate);
        h.set ("time_a", 1.0f / 15.0f);   // 2 s: far beyond the jump threshold
        h.run (1);
        EXPECT_FLOAT_EQ (h.engine().delayA(), (float) (2.0 * rate));

        h.set ("units", 0.6f);    // Msec: 2 ms
        h.run (1);
        const float from = h.engine().delayA();
        ASSERT_FLOAT_EQ (from, (float) (0.002 * rate));
        h.set ("time_a", 1.0f);  // 16 ms: less than 1000 frames further at these rates up to 96 kHz
        const float to = (float) (0.016 * rate);
        if (to - from > 1000.0f)
            continue;

        h.run (1);
        EXPECT_NEAR (h.engine().delayA(), from + dsp::Engine::delayGlideStep (rate), 1.0e-3f) << rate;
        h.run ((int) (0.5 * rate));
        EXPECT_FLOAT_EQ (h.engine().delayA(), to) << rate;
    }
}

TEST (DelayEngine, MixZeroIsTheDryInputAndMixOneTheEchoesAlone)
{
    EngineHarness h;
    h.set ("mix", 0.0f);
    h.set ("feedback", 1.0f);
    // 30000 frames run past the first echo at 24000, and full feedback makes the loop loud. The
    // exact comparison shows that none of it, not even a rounding error, reaches the dry output.
    for (const auto& frame : h.run (30000, 0.3f, -0.2f))
    {
        ASSERT_EQ (frame.left, 0.3f);
        ASSERT_EQ (frame.right, -0.2f);
    }

    EngineHarness wet;
    wet.set ("mix", 1.0f);
    // 100 frames end long before the first echo, so a fully wet output must still be silent.
    // firstNonSilent reports that as -1.
    const auto out = wet.run (100, 0.3f, -0.2f);
    EXPECT_EQ (firstNonSilent (out), -1);
}

TEST (DelayEngine, WidthZeroGivesTheSameEchoOnBothSides)
{
    EngineHarness h;
    h.set ("stereo", 0.0f);
    h.set ("mix", 1.0f);
    h.set ("time_b", oneSixteenth);
    // The unequal sides, 0.7 and -0.3, make sure that equal echoes come from the width setting and
    // not from the input. The click is fed in its own call and its echoes are collected in the
    // next one.
    h.click (1, 0.7f, -0.3f);
    for (const auto& frame : h.run (30000, 0.0f, 0.0f))
        ASSERT_EQ (frame.left, frame.right);
}

TEST (DelayEngine, ConstantInputGivesADecayingEchoNotALastingOffset)
{
    EngineHarness h;
    h.playHead.bpm = oneFrameTempo;
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.0f);
    h.settle();
    const auto out = h.run (48000, 0.5f, 0.5f);
    EXPECT_LT (out[2].left, -0.3f);
    EXPECT_NEAR (out[47999].left, 0.0f, 1.0e-4f);
    EXPECT_NEAR (out[47999].right, 0.0f, 1.0e-4f);
}

TEST (DelayEngine, PingpongAlternatesSidesAndPolarity)
{
    EngineHarness h;
    h.set ("mode", modeValue (2));
    h.set ("time_a", oneSixteenth);
    h.set ("time_b", oneSixteenth);
    h.set ("stereo", 1.0f);
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.5f);
    h.settle();
    const auto out = h.click (24001, 0.5f);

    // Echoes fall every 6000 frames, starting on the right, with the opposite side listed for the
    // same moments.
    const float echoes[] = { out[6000].right, out[12000].left, out[18000].right, out[24000].left };
    const float silent[] = { out[6000].left, out[12000].right, out[18000].left, out[24000].right };
    for (int i = 0; i < 4; ++i)
    {
        // Even entries are negative and odd ones positive, because each pass inverts once more.
        EXPECT_EQ (echoes[i] > 0.0f, i % 2 == 1) << "echo " << i;
        EXPECT_GT (std::abs (echoes[i]), 0.01f) << "echo " << i;
        EXPECT_NEAR (silent[i], 0.0f, 1.0e-3f) << "echo " << i;
    }
    EXPECT_LT (std::abs (echoes[1]), std::abs (echoes[0]));   // each pass scaled by the loop gain
}

TEST (DelayEngine, FullFeedbackGrowsButEveryReinjectedValueStaysWithinTheSaturator)
{
    EngineHarness h;
    h.set ("time_a", oneSixteenth);
    h.set ("time_b", oneSixteenth);
    h.set ("feedback", 1.0f);   // 110 %
    h.set ("mix", 1.0f);
    h.settle();
    h.run (200, [] (int i)   // a short 1 kHz burst
    {
        const auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0);
        return juce::StereoSample { v, v };
    });

    float loudest = 0.0f;
    // Two more bars-long spans give 32 passes of 6000 frames. A gain of 1.1 each time would
    // multiply the burst by about 21 if nothing held it.
    h.eachFrame (96000 * 2, 0.0f, 0.0f, [&] (int, juce::StereoSample out)
    {
        // Checked after every frame and on both lines, since one value beyond the limit would not
        // show in the final level.
        ASSERT_LE (std::abs (h.engine().lastInjectionA()), 1.1f);
        ASSERT_LE (std::abs (h.engine().lastInjectionB()), 1.1f);
        loudest = std::max ({ loudest, std::abs (out.left), std::abs (out.right) });
    });
    EXPECT_GT (loudest, 0.6f);   // the 0.3 burst built up until the saturator held it
}

//==============================================================================
TEST (DelayEngine, DelaysLongerThanTheLineHoldAtTheLongestItCanGive)
{
    {
        EngineHarness h (96000.0);
        h.set ("units", 0.4f);   // Sec
        h.set ("time_a", 1.0f); // 16 s: 1,536,000 frames at 96 kHz
        h.run (2);
        // The limit is 2 to the 20th power, which a float holds exactly, so the comparison needs
        // no tolerance.
        EXPECT_EQ (h.engine().delayA(), 1048576.0f);
    }
    {
        EngineHarness h (96000.0);
        // Four beats at 20 bpm last 12 s. This reaches the limit through the tempo, where the
        // block above reaches it through seconds.
        h.playHead.bpm = 20.0;   // a bar of 1,152,000 frames
        h.set ("time_a", 1.0f);
        h.run (2);
        EXPECT_EQ (h.engine().delayA(), 1048576.0f);
    }
    {
        EngineHarness h (48000.0);
        h.set ("units", 0.4f);
        h.set ("time_a", 1.0f);  // 768,000 frames fit
        h.run (2);
        EXPECT_EQ (h.engine().delayA(), 768000.0f);
    }
}

TEST (DelayEngine, LongestDelayReadsTheOldestSample)
{
    EngineHarness h (96000.0);
    h.set ("units", 0.4f);
    h.set ("time_a", 1.0f);
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.0f);
    const auto out = h.click ((int) dsp::lineLength + 2, 0.5f);
    EXPECT_EQ (firstNonSilent (out), (int) dsp::lineLength);
}

TEST (DelayEngine, ChorusNeverReadsSlotsNotWrittenInThisPass)
{
    EngineHarness h;
    h.playHead.bpm = oneFrameTempo;
    h.set ("mix", 1.0f);
    h.set ("feedback", 0.0f);

    // Fill the whole line once with a loud pattern, then let the input fall silent,
    // so that the slots just ahead of the write position hold audio of 20 s ago.
    h.run ((int) dsp::lineLength - 1000, [] (int i)
    {
        const float v = (i & 1) != 0 ? 0.5f : -0.5f;
        return juce::StereoSample { v, -v };
    });
    h.run (20000);

    h.set ("chorus", 0.002f);   // chorus on with almost no depth: the taps stay short
    const auto out = h.run (1000);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i].left, 0.0f, 1.0e-3f) << "frame " << i;
        ASSERT_NEAR (out[i].right, 0.0f, 1.0e-3f) << "frame " << i;
    }
}

TEST (DelayEngine, ChorusMovesTheReadPointUpToTwiceItsDepthFurtherBack)
{
    // 0.001 still counts as chorus off and has to hit the exact frame. Full chorus has to move the
    // echo.
    for (float chorus : { 0.001f, 1.0f })
    {
        EngineHarness h;
        h.set ("time_a", oneSixteenth);
        h.set ("mode", modeValue (1));
        h.set ("mix", 1.0f);
        h.set ("feedback", 0.0f);
        h.set ("chorus", chorus);
        const auto out = h.click (8000, 0.5f);
        // Interpolation spreads the click over neighbouring samples, so faint ones below 0.001 are
        // not taken for the echo.
        const int echo = firstNonSilent (out, 0, 1.0e-3f);
        if (chorus < 0.002f)
        {
            EXPECT_EQ (echo, 6000);   // plain read
        }
        else
        {
            // depth 480 frames at 48 kHz: the modulation spans 0 to 960 frames
            EXPECT_GT (echo, 6000 + 480);
            // The 3 allows for the reader's outermost sample, which lies three slots from its
            // position.
            EXPECT_LE (echo, 6000 + 1 + 960 + 3);
        }
    }
}
