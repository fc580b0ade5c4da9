// The stages inside the feedback loop, alone (on one channel as a float and on both as a
// batch, against their own formulas) and as the engine sets them up.
#include "EngineHarness.h"
#include "delay/dsp/Kernel.h"

namespace
{
    using Stereo = dsp::kernel::Stereo;
    // These wrappers let every check below read and build a two-channel batch without spelling out
    // the kernel's namespace.
    float left (Stereo x) { return dsp::kernel::left (x); }
    float right (Stereo x) { return dsp::kernel::right (x); }
    Stereo pair (float l, float r) { return dsp::kernel::pairOf (l, r); }

    /** A stage run on a float per channel and on the batch of both: the same numbers. */
    template <template <typename> class Stage, typename Step>
    void sameOnFloatsAndTheBatch (Step&& step, int frames = 200)
    {
        // Each channel needs its own float stage, because a stage carries history from frame to
        // frame. All three objects start fresh and must be stepped exactly once per frame, or
        // their histories drift apart.
        Stage<float> l, r;
        Stage<Stereo> both;
        for (int i = 0; i < frames; ++i)
        {
            // The channels get different waves, and the right one also a jump of 2 at frame 5. A
            // batch that mixed up its lanes, or shared history between them, would therefore
            // differ from the float stages.
            const float xl = 0.4f * std::sin (0.1f * (float) i), xr = 0.3f * std::cos (0.07f * (float) i) + (i == 5 ? 2.0f : 0.0f);
            const Stereo y = step (both, pair (xl, xr));
            ASSERT_EQ (left (y), step (l, xl)) << i;
            ASSERT_EQ (right (y), step (r, xr)) << i;
        }
    }
}

TEST (Stages, OnePoleLowPassWeightsInputAndHistory)
{
    dsp::OnePoleLowPass<float> lp;
    EXPECT_FLOAT_EQ (lp.process (1.0f, 0.25f, 0.75f), 0.25f);
    // The second call finds the first output as history: 0.25 × 1 + 0.75 × 0.25 = 0.4375.
    EXPECT_FLOAT_EQ (lp.process (1.0f, 0.25f, 0.75f), 0.4375f);
    // The weight is held within 0 to 1, so a corner too high for the rate passes the input through
    // instead of overshooting it.
    EXPECT_EQ (dsp::OnePoleLowPass<float>::weightOf (7.0f), 1.0f);
    EXPECT_EQ (dsp::OnePoleLowPass<float>::weightOf (-1.0f), 0.0f);
    sameOnFloatsAndTheBatch<dsp::OnePoleLowPass> ([] (auto& s, auto x) { return s.process (x, 0.3f, 0.7f); });
}

TEST (Stages, FirstOrderHighPassFollowsItsDifferenceEquation)
{
    const auto corner = dsp::FirstOrderHighPass<float>::cornerOf (125.66372f, 44100.0f);
    // r is twice the sample rate and w the corner in radians per second, here 20 Hz × 2π. That
    // gives c0 of about 0.99858 and c2 of about 0.99715.
    const float r = 88200.0f, w = 125.66372f;
    EXPECT_FLOAT_EQ (corner.c0, r / (r + w));
    EXPECT_FLOAT_EQ (corner.c2, (r - w) / (r + w));

    dsp::FirstOrderHighPass<float> hp;
    const float first = hp.process (2.0f, corner.c0, -corner.c0, corner.c2);
    EXPECT_FLOAT_EQ (first, corner.c0 * 2.0f);
    // With the input held at 2 the two c0 terms cancel, which leaves c2 times the previous output.
    // This is how a constant offset dies away.
    EXPECT_FLOAT_EQ (hp.process (2.0f, corner.c0, -corner.c0, corner.c2), corner.c0 * 2.0f - corner.c0 * 2.0f + corner.c2 * first);
    sameOnFloatsAndTheBatch<dsp::FirstOrderHighPass> ([&] (auto& s, auto x) { return s.process (x, corner.c0, -corner.c0, corner.c2); });
}

TEST (Stages, CompressorFadesInFromZeroAndRidesTheGainDownAboveTheThreshold)
{
    const auto detector = dsp::FirstOrderHighPass<float>::cornerOf (dsp::Compressor<float>::detectorOmega, 48000.0f);
    const float k = 10.0f / 48000.0f;
    dsp::Compressor<float> c;
    // Silence never reaches the threshold, so the gain only closes a fraction k of its distance to
    // 1 in each frame. After n frames it is 1 − (1 − k)^n, and 4800 frames make n × k equal to 1.
    for (int i = 0; i < 4800; ++i)
        c.process (0.0f, 0.01f, k, detector.c0, detector.c2);
    EXPECT_NEAR (c.gain, 1.0 - std::pow (1.0 - k, 4800.0), 1.0e-4);   // about 1 − 1/e after 0.1 s

    const float before = c.gain;
    // This has to be worked out before the next process call, which overwrites the detector's last
    // output. The 0.0f term is the previous input, still silence. A detected level of 0.5, for
    // example, is 50 times the threshold and would divide the gain by 1 + 50k, about 1.0104.
    const float detected = detector.c0 * 0.5f - detector.c0 * 0.0f + detector.c2 * c.detector.lastOut;
    const float out = c.process (0.5f, 0.01f, k, detector.c0, detector.c2);
    const float expected = before / (std::abs (detected / 0.01f) * k + 1.0f);
    EXPECT_FLOAT_EQ (c.gain, expected);
    EXPECT_FLOAT_EQ (out, 0.5f * expected);
    // The two inputs cross the 0.05 threshold at different frames, so the batch has to choose for
    // each lane whether the gain rises or falls.
    sameOnFloatsAndTheBatch<dsp::Compressor> ([&] (auto& s, auto x) { return s.process (x, 0.05f, k, detector.c0, detector.c2); }, 6000);
}

TEST (Stages, TheBellIsTheCookbookPeakingFilter)
{
    const double a = std::pow (10.0, 15.0 / 40.0);
    const auto d = dsp::EqDesigner::design (48000.0f, 1000.0f, dsp::pow10 (15.0f / 40.0f));
    const double w0 = 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
    // This is the cookbook's bandwidth form with a width of four octaves. The coefficients are
    // compared before any division by a0; b1 stands for a1 too, since a peaking filter has the
    // same value in both places.
    const double alpha = std::sin (w0) * std::sinh (std::log (2.0) / 2.0 * 4.0 * w0 / std::sin (w0));
    EXPECT_NEAR (d.b0, 1.0 + alpha * a, 1.0e-5);
    EXPECT_NEAR (d.b1, -2.0 * std::cos (w0), 1.0e-5);
    EXPECT_NEAR (d.b2, 1.0 - alpha * a, 1.0e-5);
    EXPECT_NEAR (d.a0, 1.0 + alpha / a, 1.0e-5);
    EXPECT_NEAR (d.a2, 1.0 - alpha / a, 1.0e-5);

    // A 1 kHz sine comes out 15 dB louder, on one channel and on the batch alike.
    const dsp::EqDesign<> run { d.run0, d.run1, d.run2, d.runA2 };
    dsp::PeakingEq<float> eq;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = eq.process (0.01f * (float) std::sin (w0 * i), run);
        // The first half second is left out so that the filter's start-up transient cannot count
        // as the peak. A period is 48 frames, so samples fall on the crests, and the expected peak
        // is 0.01 × 10^(15/20), about 0.0562.
        if (i > 24000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (20.0 * std::log10 (peak / 0.01), 15.0, 0.1);
    sameOnFloatsAndTheBatch<dsp::PeakingEq> ([&] (auto& s, auto x) { return s.process (x, run); });
}

TEST (Stages, TheBellStaysFiniteAndStableWithItsCentreAtOrAboveHalfTheRate)
{
    for (float rate : { 36000.0f, 32000.0f, 1234.5678f, 1000.0f })
        for (float frequency : { 18000.0f, rate * 0.5f, 632.0f, 40.0f })
        {
            const auto d = dsp::EqDesigner::design (rate, frequency, dsp::pow10 (15.0f / 40.0f));
            for (double c : { d.b0, d.b1, d.b2, d.a0, d.a2, d.run0, d.run1, d.run2, d.runA2 })
                ASSERT_TRUE (std::isfinite (c)) << rate << " Hz, centre " << frequency;

            dsp::PeakingEq<float> eq;
            const dsp::EqDesign<> run { d.run0, d.run1, d.run2, d.runA2 };
            float y = 0.0f;
            // After the single impulse only the filter's own ringing is left. A pole on or outside
            // the unit circle would keep it going or make it grow.
            for (int i = 0; i < 20000; ++i)
                y = eq.process (i == 0 ? 1.0f : 0.0f, run);
            EXPECT_LT (std::abs (y), 1.0e-3f) << rate << " Hz, centre " << frequency;   // the impulse dies away
        }
}

TEST (Stages, DesignsOfLanesAreEachLanesDesign)
{
    // The LFO's designs are made as many at a time as the floats take: each lane as one alone.
    using F = dsp::Floats<xsimd::default_arch>;
    constexpr size_t width = F::size;
    // The batch width depends on the processor the build targets. Eight centres fill two batches
    // of four or one of eight, and the modulo below repeats them for wider ones.
    const float pattern[] = { 632.4f, 633.1f, 40.0f, 18000.0f, 47000.0f, 1000.0f, 5.5f, 2011.7f };
    for (float gain : { 11.0f, -7.5f, 0.01f })
    {
        const float amplitude = dsp::pow10 (0.025f * gain);
        // Aligned loads and stores need addresses that are multiples of the batch size. Each row
        // of lanes is exactly one batch long, so the rows after the first stay aligned too.
        alignas (64) float centres[width], lanes[4][width];
        for (size_t k = 0; k < std::size (pattern); k += width)
        {
            for (size_t i = 0; i < width; ++i)
                centres[i] = pattern[(k + i) % std::size (pattern)];
            const auto d = dsp::EqDesigner::design (96000.0f, F::load_aligned (centres), F (amplitude));
            d.run0.store_aligned (lanes[0]);
            d.run1.store_aligned (lanes[1]);
            d.run2.store_aligned (lanes[2]);
            d.runA2.store_aligned (lanes[3]);
            for (size_t i = 0; i < width; ++i)
            {
                const auto one = dsp::EqDesigner::design (96000.0f, centres[i], amplitude);
                // Exact equality, not a tolerance: the batch must round as the single design does.
                // A coefficient that is not a number fails as well, since it never equals itself.
                ASSERT_TRUE (one.run0 == lanes[0][i] && one.run1 == lanes[1][i] && one.run2 == lanes[2][i] && one.runA2 == lanes[3][i])
                    << gain << " dB, centre " << centres[i];
            }
        }
    }
}

TEST (Stages, TheSaturatorAndTheChorusCubicGiveOneChannelsNumbersOnTheBatch)
{
    // The right lane gets the opposite sign and half the size, so both halves of the curve run in
    // one batch. Inputs up to 3 also show that the output stays within ±1.
    for (float x = -3.0f; x <= 3.0f; x += 0.0137f)
    {
        const Stereo y = dsp::Saturator::process (pair (x, -0.5f * x));
        ASSERT_EQ (left (y), dsp::Saturator::process (x)) << x;
        ASSERT_EQ (right (y), dsp::Saturator::process (-0.5f * x)) << x;
        ASSERT_LE (std::abs (left (y)), 1.0f);
    }
    for (float d = -1.0f; d <= 0.0f; d += 0.05f)
    {
        // Each lane has its own fraction and its own four neighbouring samples, so a value taken
        // from the wrong lane shows up.
        const Stereo y = dsp::chorusCubic (pair (d, d * 0.5f), pair (0.1f, -0.2f), pair (0.3f, 0.4f), pair (-0.5f, 0.6f), pair (0.7f, -0.8f));
        ASSERT_EQ (left (y), dsp::chorusCubic (d, 0.1f, 0.3f, -0.5f, 0.7f)) << d;
        ASSERT_EQ (right (y), dsp::chorusCubic (d * 0.5f, -0.2f, 0.4f, 0.6f, -0.8f)) << d;
    }
    EXPECT_EQ (dsp::chorusCubic (0.0f, 0.1f, 0.3f, -0.5f, 0.7f), 0.3f);   // no fraction: the sample itself
}

//==============================================================================
TEST (Colouring, FilterCornersFollowTheirParametersAtTheRate)
{
    {
        EngineHarness h (44100.0);
        h.settle();
        // A 20 kHz corner would ask for 4 × 20000 / 44100, about 1.81, which the weight's upper
        // limit holds at 1.
        EXPECT_EQ (h.engine().inside().lowPassWeight, 1.0f);
        const float r = 88200.0f, w = 20.0f * 6.283186f;
        EXPECT_NEAR (h.engine().inside().highPassC0, r / (r + w), 1.0e-6f);
        EXPECT_NEAR (h.engine().inside().highPassC2, (r - w) / (r + w), 1.0e-6f);
    }
    {
        EngineHarness h (48000.0);
        // These are normalised values: 0 puts the low-pass at its lowest corner, 200 Hz, and 1 the
        // high-pass at its highest, 2 kHz.
        h.set ("lp_freq", 0.0f);
        h.set ("hp_freq", 1.0f);
        h.processor.reset();   // as a host does before a render: the corners start where they are set
        h.settle();
        EXPECT_NEAR (h.engine().inside().lowPassWeight, 4.0f * 200.0f / 48000.0f, 1.0e-6f);
        // The glide stops within 0.001 of its target until the next periodic update.
        const float r = 96000.0f, w = 2000.0f * 6.283186f;
        EXPECT_NEAR (h.engine().inside().highPassC0, r / (r + w), 1.0e-3f);
    }
}

TEST (Colouring, FilterGlideTakesAThirdOfASecondAndRequestsUpdatesUntilItArrives)
{
    EngineHarness h;
    h.settle();
    // The count below is only meaningful if no earlier glide is still asking for updates.
    ASSERT_FALSE (h.processor.parametersChanged);

    h.set ("lp_freq", 0.0f);
    int requesting = 0;
    float halfway = 0.0f;
    h.eachFrame (24000, 0.0f, 0.0f, [&] (int i, juce::StereoSample)
    {
        if (h.processor.parametersChanged)
            ++requesting;
        // Half the time brings the corner to 2 kHz, which is √(20000 × 200): the glide is even in
        // octaves. One even in hertz would still be near 10 kHz here.
        if (i == 8000)
            halfway = h.engine().inside().lowPassWeight;
    });

    EXPECT_NEAR (requesting, 16000, 40);   // a third of a second at 48 kHz
    EXPECT_NEAR (halfway, 4.0f * 2000.0f / 48000.0f, 0.002f);   // the corner slid through 2 kHz
    EXPECT_NEAR (h.engine().inside().lowPassWeight, 4.0f * 200.0f / 48000.0f, 1.0e-4f);
}

TEST (Colouring, CompressorThresholdAndFadeInOnAFreshInstance)
{
    EngineHarness h;
    h.set ("comp", 1.0f);   // threshold 0.01
    h.run (4800);
    const double k = 10.0 / 48000.0;
    EXPECT_NEAR (h.engine().controls().compThreshold, 0.01f, 1.0e-6f);
    // The same fade as for the stage alone, counted from the instance's first frame, so nothing
    // may run before those 4800 frames.
    EXPECT_NEAR (h.engine().inside().gain[0], 1.0 - std::pow (1.0 - k, 4800.0), 1.0e-3);

    EngineHarness off;
    off.set ("comp", 0.0f);
    off.run (4800);
    EXPECT_EQ (off.engine().controls().compThreshold, 1.0f);
    // Had the stage run at all, its gain would have risen to about 0.63 by now.
    EXPECT_EQ (off.engine().inside().gain[0], 0.0f);   // off: untouched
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
        h.eachFrame (48000 * 4, 0.0f, 0.0f, [&] (int, juce::StereoSample)
        {
            const float f = h.engine().inside().eq.designFrequency;
            lowest = std::min (lowest, f);
            highest = std::max (highest, f);
        });
        // The EQ frequency parameter itself spans only 100 to 4000 Hz; the LFO carries the centre
        // beyond both ends, up to these limits.
        EXPECT_GE (lowest, 40.0f);
        EXPECT_LE (highest, 18000.0f);
        // The low setting must actually reach its limit, hence the exact comparison. The high one
        // only has to sweep well past the parameter's own range.
        if (eqFreq == 0.0f)
            EXPECT_EQ (lowest, 40.0f);
        else
            EXPECT_GT (highest, 12000.0f);
    }
}

TEST (Colouring, BoostScaleAndDeadZone)
{
    // The normalised value maps to 30 × value − 15 dB. At 0 dB the bell would change nothing, so
    // the stage is marked inactive.
    const struct { float boost; float gainDb; bool active; } cases[] = {
        { 1.0f, 15.0f, true }, { 0.0f, -15.0f, true }, { 0.5f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        EngineHarness h;
        h.set ("eq_boost", c.boost);
        h.run (1);
        EXPECT_NEAR (h.engine().inside().eq.designGain, c.gainDb, 1.0e-4f);
        EXPECT_EQ (h.engine().inside().eq.active, c.active);
        // 632.455 is √(100 × 4000), the middle of the EQ frequency range on a logarithmic scale.
        EXPECT_NEAR (h.engine().inside().eq.designFrequency, 632.455f, 0.01f);
    }
}
