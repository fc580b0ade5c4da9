// The stages inside the feedback loop, alone and as the engine sets them up.
#include "EngineHarness.h"

// The output is input times weight plus the last output times one minus the weight, kept per
// channel. With weight 0.25 the right side goes 0, -0.25, then -0.25 + 0.75 * -0.25 = -0.4375, so
// the second call also proves that history carries over.
TEST (OnePoleLowPass, WeightsInputAndHistory)
{
    OnePoleLowPass lp;
    lp.setWeight (0.25f);
    EXPECT_FLOAT_EQ (lp.process (FilterPair { 1.0f, -1.0f })[0], 0.25f);
    EXPECT_FLOAT_EQ (lp.process (FilterPair { 1.0f, -1.0f })[1], -0.4375f);
    // Weights are clamped to 0..1, so 7 passes the input straight through and -1 lets none of it
    // in.
    lp.setWeight (7.0f);
    EXPECT_EQ (lp.inputWeight, 1.0f);
    EXPECT_EQ (lp.historyWeight, 0.0f);
    lp.setWeight (-1.0f);
    EXPECT_EQ (lp.inputWeight, 0.0f);
}

TEST (FirstOrderHighPass, FollowsItsDifferenceEquation)
{
    FirstOrderHighPass hp;
    hp.setCorner (125.66372f, 44100.0f);
    // r is twice the sample rate and w the corner in radians per second, here 20 Hz times 2 pi.
    const float r = 88200.0f, w = 125.66372f;
    EXPECT_FLOAT_EQ (hp.c0, r / (r + w));
    EXPECT_FLOAT_EQ (hp.c1, -r / (r + w));
    EXPECT_FLOAT_EQ (hp.c2, (r - w) / (r + w));

    const auto first = hp.process (FilterPair { 1.0f, 2.0f });
    EXPECT_FLOAT_EQ (first[0], hp.c0);
    // The same input again: c0 and c1 are equal and opposite, so the input terms cancel and only
    // c2 times the previous output remains. A constant input therefore decays towards zero.
    const auto second = hp.process (FilterPair { 1.0f, 2.0f });
    EXPECT_FLOAT_EQ (second[1], hp.c0 * 2.0f + hp.c1 * 2.0f + hp.c2 * first[1]);
}

TEST (Compressor, FadesInFromZeroAndRidesTheGainDownAboveTheThreshold)
{
    Compressor c;
    c.setRate (48000.0f);
    // The gain closes this fraction of its distance to 1 on each silent frame. 4800 frames times k
    // is 1, which is where the 1 - 1/e, about 0.632, comes from.
    const float k = 10.0f / 48000.0f;

    for (int i = 0; i < 4800; ++i)
        c.process (FilterPair { 0.0f, 0.0f }, 0.01f, k);
    EXPECT_NEAR (c.gainLeft, 1.0 - std::pow (1.0 - k, 4800.0), 1.0e-4);   // about 1 − 1/e after 0.1 s

    const float before = c.gainLeft;
    // Worked out before process() is called, because that call moves the detector's history on.
    // The c1 term is zero since the frame before was silent.
    const float detected = c.detector.c0 * 0.5f + c.detector.c1 * 0.0f + c.detector.c2 * c.detector.lastOut[0];
    const auto out = c.process (FilterPair { 0.5f, 0.0f }, 0.01f, k);
    // Above the threshold the gain is divided rather than faded. A detected level of 0.5 is 50
    // times the threshold, so one frame divides the gain by 50 * k + 1, about 1.0104.
    const float expected = before / (std::abs (detected / 0.01f) * k + 1.0f);
    EXPECT_FLOAT_EQ (c.gainLeft, expected);
    EXPECT_FLOAT_EQ (out[0], 0.5f * expected);
    EXPECT_GT (c.gainRight, before);   // the silent side keeps rising
}

TEST (PeakingEq, DesignsTheCookbookPeakingFilter)
{
    PeakingEq eq;
    eq.design (48000.0f, 15.0f, 1000.0f);
    EXPECT_TRUE (eq.active);

    // The expected values use a bandwidth of 4 octaves, and a is the square root of the linear
    // gain: 15 dB gives about 2.37. The coefficients compared here are not yet divided by a0.
    const double a = std::pow (10.0, 15.0 / 40.0);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
    const double alpha = std::sin (w0) * std::sinh (std::log (2.0) / 2.0 * 4.0 * w0 / std::sin (w0));
    EXPECT_NEAR (eq.b0, 1.0 + alpha * a, 1.0e-5);
    EXPECT_NEAR (eq.b1, -2.0 * std::cos (w0), 1.0e-5);
    EXPECT_NEAR (eq.b2, 1.0 - alpha * a, 1.0e-5);
    EXPECT_NEAR (eq.a0, 1.0 + alpha / a, 1.0e-5);
    EXPECT_NEAR (eq.a2, 1.0 - alpha / a, 1.0e-5);

    // A 1 kHz sine comes out 15 dB louder.
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 0.01f * (float) std::sin (w0 * i);
        const float y = eq.process (FilterPair { x, x })[0];
        // The first half second is left out so that the filter's start-up transient cannot count
        // as the peak.
        if (i > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (20.0 * std::log10 (peak / 0.01), 15.0, 0.1);
}

TEST (PeakingEq, CachesAnActiveDesignAndGatesNearZeroGain)
{
    PeakingEq eq;
    eq.design (48000.0f, 6.0f, 500.0f);
    // The impossible value acts as a marker: it survives only if design() returns early, and a
    // change of 1 Hz in the centre is enough to overwrite it.
    eq.b0 = 42.0f;                          // a repeated request must not recompute
    eq.design (48000.0f, 6.0f, 500.0f);
    EXPECT_EQ (eq.b0, 42.0f);
    eq.design (48000.0f, 6.0f, 501.0f);
    EXPECT_NE (eq.b0, 42.0f);

    // The limit itself still counts as off: 0.02 dB in either direction leaves the filter
    // inactive, while 0.021 dB turns it on.
    for (float gain : { 0.0f, 0.02f, -0.02f })
    {
        eq.design (48000.0f, gain, 500.0f);
        EXPECT_FALSE (eq.active) << gain;
    }
    eq.design (48000.0f, 0.021f, 500.0f);
    EXPECT_TRUE (eq.active);
}

// Designs the same centres once through designSweep and once through design, both with the same
// Maths, and demands equal results down to the last bit. A tolerance would hide a vector path that
// rounds differently from the single one, and a NaN would fail the comparison as well.
template <typename Maths>
void checkSweepsAgainstSingleDesigns()
{
    // Centres as an LFO gives them, a repeat and the held top among them; gains on and off.
    // Sweeps of every length up to the longest: four at a time, one by one and both.
    const float pattern[] = { 632.4f, 633.1f, 633.1f, 40.0f, 18000.0f, 47000.0f, 1000.0f, 5.5f, 2011.7f };
    float centres[PeakingEq::sweepLength];
    for (size_t k = 0; k < std::size (centres); ++k)
        centres[k] = pattern[k % std::size (pattern)] * (1.0f + 0.01f * (float) k);

    for (float gain : { 11.0f, -7.5f, 0.01f })
    {
        // Each length gets fresh filters, so no cached design from a longer or shorter sweep can
        // stand in for one that was not computed.
        for (int n = 1; n <= PeakingEq::sweepLength; ++n)
        {
            PeakingEq oneByOne, swept;
            PeakingEq::Sweep designs;
            swept.designSweep<Maths> (96000.0f, gain, centres, designs, n);
            for (int k = 0; k < n; ++k)
            {
                oneByOne.design<Maths> (96000.0f, gain, centres[k]);
                const auto& a = oneByOne.run;
                const auto& b = designs[k];
                ASSERT_TRUE (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2)
                    << gain << " dB, design " << k << " of " << n;
            }

            // What is left in place is the last design, as after design() for each.
            ASSERT_EQ (std::memcmp (&swept.run, &oneByOne.run, sizeof swept.run), 0) << n;
            // The unnormalised coefficients and the cache keys must match too, since a later
            // design() call decides by them whether it may skip its work. The gain of 0.01 dB
            // covers the inactive case.
            ASSERT_TRUE (swept.b0 == oneByOne.b0 && swept.b1 == oneByOne.b1 && swept.b2 == oneByOne.b2
                         && swept.a0 == oneByOne.a0 && swept.a1 == oneByOne.a1 && swept.a2 == oneByOne.a2) << n;
            EXPECT_EQ (swept.active, oneByOne.active);
            EXPECT_EQ (swept.designFrequency, oneByOne.designFrequency);
            EXPECT_EQ (swept.amplitude, oneByOne.amplitude);
        }
    }
}

// Each Maths type is compared with itself only. Nothing here requires the three to agree with one
// another.
TEST (PeakingEq, ASweepDesignsAsOneDesignAfterAnother)
{
    checkSweepsAgainstSingleDesigns<FastMaths>();
    checkSweepsAgainstSingleDesigns<WideMaths>();
    checkSweepsAgainstSingleDesigns<WidestMaths>();
}

TEST (PeakingEq, StaysFiniteAndStableWithItsCentreAtOrAboveHalfTheRate)
{
    // 36000 puts the 18000 Hz centre exactly at half the rate and 32000 puts it above. At 1000 Hz
    // even the 632 Hz centre lies above half the rate, while 40 Hz stays below it throughout.
    for (float rate : { 36000.0f, 32000.0f, 1234.5678f, 1000.0f })
    {
        for (float frequency : { 18000.0f, rate * 0.5f, 632.0f, 40.0f })
        {
            PeakingEq eq;
            eq.design (rate, 15.0f, frequency);
            for (float c : { eq.b0, eq.b1, eq.b2, eq.a0, eq.a1, eq.a2 })
                ASSERT_TRUE (std::isfinite (c)) << rate << " Hz, centre " << frequency;

            // A single unit impulse followed by silence: in an unstable filter the output would
            // grow, in a stable one it is gone after 20000 frames.
            float y = 0.0f;
            for (int i = 0; i < 20000; ++i)
                y = eq.process (FilterPair { i == 0 ? 1.0f : 0.0f, 0.0f })[0];
            EXPECT_LT (std::abs (y), 1.0e-3f) << rate << " Hz, centre " << frequency;   // the impulse dies away
        }
    }
}

//==============================================================================
TEST (Colouring, FilterCornersFollowTheirParametersAtTheRate)
{
    {
        EngineHarness h (44100.0);
        h.settle();
        // The weight is four times the corner divided by the rate, clamped to 1. At 44.1 kHz every
        // corner from 11025 Hz up gives the full weight.
        EXPECT_EQ (h.engine().lowPassFilter().inputWeight, 1.0f);
        const float r = 88200.0f, w = 20.0f * 6.283186f;
        EXPECT_NEAR (h.engine().highPassFilter().c0, r / (r + w), 1.0e-6f);
        EXPECT_NEAR (h.engine().highPassFilter().c2, (r - w) / (r + w), 1.0e-6f);
    }
    {
        EngineHarness h (48000.0);
        // Both filters go to the ends of their ranges: the low-pass to 200 Hz, a weight of 800 /
        // 48000 or about 0.0167, and the high-pass to 2000 Hz.
        h.set ("lp_freq", 0.0f);
        h.set ("hp_freq", 1.0f);
        h.processor.reset();   // as a host does before a render: the corners start where they are set
        h.settle();
        EXPECT_NEAR (h.engine().lowPassFilter().inputWeight, 4.0f * 200.0f / 48000.0f, 1.0e-6f);
        // The glide stops within 0.001 of its target until the next periodic update.
        const float r = 96000.0f, w = 2000.0f * 6.283186f;
        EXPECT_NEAR (h.engine().highPassFilter().c0, r / (r + w), 1.0e-3f);
    }
}

TEST (Colouring, FilterGlideTakesAThirdOfASecondAndRequestsUpdatesUntilItArrives)
{
    EngineHarness h;
    h.settle();
    // The count below is only meaningful if nothing is asking for updates before the parameter
    // moves.
    ASSERT_FALSE (h.processor.parametersChanged);

    h.set ("lp_freq", 0.0f);
    int requesting = 0;
    float halfway = 0.0f;
    h.eachFrame (24000, 0.0f, 0.0f, [&] (int i, juce::StereoSample)
    {
        if (h.processor.parametersChanged)
            ++requesting;
        // 2 kHz is the geometric middle of 20000 and 200 Hz, so being there at half time shows
        // that the corner moves by equal ratios and not by equal steps in hertz. A linear glide
        // would be near 10 kHz.
        if (i == 8000)
            halfway = h.engine().lowPassFilter().inputWeight;
    });

    EXPECT_NEAR (requesting, 16000, 40);   // a third of a second at 48 kHz
    EXPECT_NEAR (halfway, 4.0f * 2000.0f / 48000.0f, 0.002f);   // the corner slid through 2 kHz
    EXPECT_NEAR (h.engine().lowPassFilter().inputWeight, 4.0f * 200.0f / 48000.0f, 1.0e-4f);
}

TEST (Colouring, CompressorThresholdAndFadeInOnAFreshInstance)
{
    EngineHarness h;
    h.set ("comp", 1.0f);   // threshold 0.01
    h.run (4800);
    const double k = 10.0 / 48000.0;
    EXPECT_NEAR (h.engine().controls().compThreshold, 0.01f, 1.0e-6f);
    EXPECT_NEAR (h.engine().compressorStage().gainLeft, 1.0 - std::pow (1.0 - k, 4800.0), 1.0e-3);

    // A second instance is needed because the gain is state: only an unused one still holds the 0
    // that shows the stage was never run.
    EngineHarness off;
    off.set ("comp", 0.0f);
    off.run (4800);
    EXPECT_EQ (off.engine().controls().compThreshold, 1.0f);
    EXPECT_EQ (off.engine().compressorStage().gainLeft, 0.0f);   // off: untouched
}

TEST (Colouring, LfoSweepsTheEqWithinItsClamps)
{
    for (float eqFreq : { 0.0f, 1.0f })
    {
        EngineHarness h;
        h.set ("eq_boost", 1.0f);
        h.set ("eq_freq", eqFreq);
        h.set ("lfo_amnt", 1.0f);
        h.set ("lfo_sped", 1.0f);
        float lowest = 1.0e9f, highest = 0.0f;
        // At the top speed of 4 Hz, four seconds hold 16 LFO cycles. The design frequency is read
        // after every frame, so a brief step outside the clamps would be caught.
        h.eachFrame (48000 * 4, 0.0f, 0.0f, [&] (int, juce::StereoSample)
        {
            const float f = h.engine().peakingEq().designFrequency;
            lowest = std::min (lowest, f);
            highest = std::max (highest, f);
        });
        EXPECT_GE (lowest, 40.0f);
        EXPECT_LE (highest, 18000.0f);
        // From a centre of 100 Hz the sweep runs into the floor and must rest on it exactly. From
        // 4000 Hz it is only asked to more than triple the centre.
        if (eqFreq == 0.0f)
            EXPECT_EQ (lowest, 40.0f);
        else
            EXPECT_GT (highest, 12000.0f);
    }
}

TEST (Colouring, BoostScaleAndDeadZone)
{
    // The parameter shows -3 to 3 while the design gain spans -15 to 15 dB. The middle lands on 0
    // dB, inside the dead zone, so the filter goes inactive.
    const struct { float boost; float gainDb; bool active; } cases[] = {
        { 1.0f, 15.0f, true }, { 0.0f, -15.0f, true }, { 0.5f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        EngineHarness h;
        h.set ("eq_boost", c.boost);
        h.run (1);
        EXPECT_NEAR (h.engine().peakingEq().designGain, c.gainDb, 1.0e-4f);
        EXPECT_EQ (h.engine().peakingEq().active, c.active);
        // The default centre is the geometric mean of the 100 and 4000 Hz ends: the square root of
        // 400000 is about 632.455.
        EXPECT_NEAR (h.engine().peakingEq().designFrequency, 632.455f, 0.01f);
    }
}
