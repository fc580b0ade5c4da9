// The processor's fast paths against its references: the block path (bar read once per
// block, cached delay targets, inlined engine) is bit for bit the frame-by-frame path, and
// the fast maths stays within a bound of the exact maths, on every factory program.
#include "EngineHarness.h"
#include "tests/Sanitizers.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>

namespace
{
    /** The same float bit for bit, or NaN both. */
    bool same (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
    }

    // Under the sanitizers the same cases run for less audio, and the sweeps over floats take
    // every so many, to keep the suite's time.
    constexpr bool underSanitizers = VELMORA_ADDRESS_SANITIZER || VELMORA_THREAD_SANITIZER;
    constexpr double closenessSeconds = underSanitizers ? 1.5 : 10.0;
    constexpr double bitExactSeconds = underSanitizers ? 1.0 : 3.0;

    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

    /** A factory program, or one of two settings beyond them. */
    struct Case
    {
        int program;            // factory program index, or -1 for the defaults
        bool everyStageOn;      // chorus, compressor, LFO and EQ all at once
        float feedback;         // < 0: as the program sets it
    };

    std::vector<Case> allCases()
    {
        std::vector<Case> cases;
        for (int p = 0; p < 15; ++p)
            cases.push_back ({ p, false, -1.0f });
        cases.push_back ({ -1, true, 0.8f });
        cases.push_back ({ -1, true, 1.0f });    // 110 %
        cases.push_back ({ -1, false, 1.0f });   // the defaults at 110 %
        return cases;
    }

    std::string nameOf (const Case& c, double rate)
    {
        std::string name = c.program >= 0 ? "program " + std::to_string (c.program)
                                          : (c.everyStageOn ? "every stage on" : "defaults");
        if (c.feedback >= 0.0f)
            name += ", feedback " + std::to_string (c.feedback);
        return name + " at " + std::to_string ((int) rate) + " Hz";
    }

    /** A stretch's more(): lets it run `left` frames at most, as a raised update would stop it.
        The engine's stretch tests share this one type and the fast maths, which keeps them to
        one set of the engine's stage combinations. */
    struct StopAfter
    {
        int left;
        bool operator()() noexcept { return --left > 0; }
    };

    /** Two engines alike, updated with the settings at the rate and given the bar: one to run
        in stretches and one frame by frame. */
    std::pair<std::unique_ptr<DelayEngine>, std::unique_ptr<DelayEngine>> twinEngines (const DelaySettings& settings, double rate, float bar)
    {
        auto stretched = std::make_unique<DelayEngine>(), single = std::make_unique<DelayEngine>();
        for (auto* e : { stretched.get(), single.get() })
        {
            e->update<FastMaths> (settings, rate);
            e->setTiming (rate, bar);
        }
        return { std::move (stretched), std::move (single) };
    }

    /** Interleaved stereo frames as an engine's stretch reads and writes them. */
    struct Frames
    {
        std::vector<float> in, out;
        juce::StereoSample read (int i) const { return { in[(size_t) (2 * i)], in[(size_t) (2 * i + 1)] }; }
        void write (int i, juce::StereoSample s) { out[(size_t) (2 * i)] = s.left; out[(size_t) (2 * i + 1)] = s.right; }

        /** `total` frames of noise of ±0.5 and silent outputs. */
        static Frames noise (int total, std::mt19937& random)
        {
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            Frames frames;
            for (int i = 0; i < 2 * total; ++i)
                frames.in.push_back (noise (random));
            frames.out.assign (frames.in.size(), 0.0f);
            return frames;
        }
    };

    /** One processor run either through processBlock() or through the base's frame loop,
        which calls processSample() for every frame. */
    struct Path
    {
        Path (double rate, VelmoraDelayAudioProcessor::MathsChoice maths, bool framewise) : harness (rate), perFrame (framewise)
        {
            harness.processor.useMaths (maths);
        }

        void apply (const Case& c)
        {
            if (c.program >= 0)
                harness.processor.setCurrentProgram (c.program);
            if (c.everyStageOn)
            {
                harness.set ("chorus", 0.6f);
                harness.set ("comp", 0.7f);
                harness.set ("lfo_amnt", 0.8f);
                harness.set ("eq_boost", 0.9f);
            }
            if (c.feedback >= 0.0f)
                harness.set ("feedback", c.feedback);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            if (perFrame)
                harness.processor.juce::AudioProcessorTavrox::processBlock (buffer, midi);
            else
                harness.processor.processBlock (buffer, midi);
        }

        EngineHarness harness;
        bool perFrame;
        juce::MidiBuffer midi;
    };

    /** Automation, tempo changes, a program change and a reset before block `index`. */
    void automate (int index, Path& p, const Case& c)
    {
        auto& h = p.harness;
        switch (index % 40)
        {
            case 5:  h.playHead.bpm = 97.0 + index % 7; break;     // a new tempo from the next block on
            case 11: h.set ("time_a", (float) (index % 16) / 15.0f); break;
            case 17: h.set ("units", (float) (index % 6) / 5.0f); break;
            case 23: h.set ("lp_freq", (float) (index % 3) / 2.0f); h.set ("hp_freq", 0.3f); break;
            case 29: h.playHead.numerator = 3 + index % 2; break;
            case 31: h.set ("chorus", (float) (index % 4) / 4.0f); h.set ("lfo_amnt", 0.5f); break;
            default: break;
        }
        if (index == 60)
            h.processor.setCurrentProgram ((c.program + 5) % 15);   // a program change mid-run
        if (index == 100)
            h.processor.reset();
    }

    /** Whether two blocks hold the same samples, bit for bit. */
    bool sameOutput (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    /** Stereo noise of ±0.5 in blocks; each block goes through every path and the outputs
        are handed to compare. between (block index, path) runs before each block. */
    template <typename Between, typename Compare>
    void runSideBySide (std::vector<Path*> paths, double seconds, const std::vector<int>& blockSizes,
                        Between&& between, Compare&& compare)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const auto total = (int) (seconds * paths.front()->harness.processor.getSampleRate());
        std::vector<juce::AudioBuffer<float>> buffers (paths.size());

        int done = 0;
        for (int block = 0; done < total; ++block)
        {
            const int n = std::min (blockSizes[(size_t) block % blockSizes.size()], total - done);
            juce::AudioBuffer<float> input (2, n);
            for (int i = 0; i < n; ++i)
            {
                input.setSample (0, i, noise (random));
                input.setSample (1, i, noise (random));
            }

            for (size_t p = 0; p < paths.size(); ++p)
            {
                between (block, *paths[p]);
                buffers[p].makeCopyOf (input);
                paths[p]->process (buffers[p]);
            }
            compare (buffers, done);
            done += n;
        }
    }
}

TEST (EngineSpeedPaths, BlockPathIsBitExactWithTheFrameByFramePathUnderAutomationTempoAndProgramChanges)
{
    // Uneven blocks, so that updates, tempo changes and glides fall anywhere in a block.
    const std::vector<int> blockSizes { 512, 37, 1, 300, 512, 64, 999 };

    // The fast maths is what the plug-ins run (the wide one where the processor allows it,
    // whose frame-by-frame path takes one sine at a time); the exact maths is the reference.
    using Choice = VelmoraDelayAudioProcessor::MathsChoice;
    for (const Choice maths : { Choice::fast, Choice::narrow, Choice::exact })
    {
        const char* const name = maths == Choice::fast ? "" : (maths == Choice::narrow ? ", narrow maths" : ", exact maths");
        for (const double rate : rates)
        {
            for (const auto& c : allCases())
            {
                Path block (rate, maths, false), frame (rate, maths, true);
                for (auto* p : { &block, &frame })
                    p->apply (c);

                int differing = 0;
                runSideBySide ({ &block, &frame }, bitExactSeconds, blockSizes,
                    [&] (int index, Path& p) { automate (index, p, c); },
                    [&] (const std::vector<juce::AudioBuffer<float>>& out, int start)
                    {
                        if (! sameOutput (out[0], out[1]) && differing++ == 0)
                            ADD_FAILURE() << nameOf (c, rate) << name << ": first difference in the block from frame " << start;
                    });
                EXPECT_EQ (differing, 0) << nameOf (c, rate) << name;
            }
        }
    }
}

TEST (EngineSpeedPaths, TheWidestWideAndNarrowMathsGiveTheSameOutput)
{
    // What the plug-in runs on this processor (eight lanes where it has AVX-512), four lanes
    // and one: what a processor runs must not change what it sounds like.
    if (! runsWideMaths())
        GTEST_SKIP() << "the four-lane maths needs AVX2";

    const std::vector<int> blockSizes { 512, 37, 1, 300, 512, 64, 999 };
    using Choice = VelmoraDelayAudioProcessor::MathsChoice;
    for (const double rate : rates)
    {
        for (const auto& c : allCases())
        {
            Path fast (rate, Choice::fast, false), wide (rate, Choice::wide, false), narrow (rate, Choice::narrow, false);
            for (auto* p : { &fast, &wide, &narrow })
                p->apply (c);

            int differing = 0;
            runSideBySide ({ &fast, &wide, &narrow }, bitExactSeconds, blockSizes,
                [&] (int index, Path& p) { automate (index, p, c); },
                [&] (const std::vector<juce::AudioBuffer<float>>& out, int start)
                {
                    if ((! sameOutput (out[0], out[1]) || ! sameOutput (out[0], out[2])) && differing++ == 0)
                        ADD_FAILURE() << nameOf (c, rate) << ": first difference in the block from frame " << start;
                });
            EXPECT_EQ (differing, 0) << nameOf (c, rate);
        }
    }
}

TEST (EngineSpeedPaths, TheMathsAgreeWhereTheLinesWrap)
{
    // The widest maths reads a chunk's chorus taps as one run of each line, except where a run
    // would cross the line's end: past 2^20 frames the write position wraps, and the chorus
    // reads around it on every path alike.
    using Choice = VelmoraDelayAudioProcessor::MathsChoice;
    constexpr double rate = 44100.0;
    const double seconds = (DelayLine::length + 40000) / rate;
    for (const int program : { 8, 13 })   // the chorus at full depth, with and without the compressor
    {
        Path fast (rate, Choice::fast, false), narrow (rate, Choice::narrow, false);
        for (auto* p : { &fast, &narrow })
            p->apply ({ program, false, -1.0f });

        int differing = 0;
        runSideBySide ({ &fast, &narrow }, seconds, { 512 }, [] (int, Path&) {},
            [&] (const std::vector<juce::AudioBuffer<float>>& out, int start)
            {
                if (! sameOutput (out[0], out[1]) && differing++ == 0)
                    ADD_FAILURE() << "program " << program << ": first difference in the block from frame " << start;
            });
        EXPECT_EQ (differing, 0) << "program " << program;
    }
}

TEST (EngineSpeedPaths, FastMathsStaysWithinTheBoundOfTheExactMaths)
{
    // Chorus read points are floats of up to ~900 samples: one ulp of them moves the output
    // by up to 1e-4, so the chorus has the looser bound.
    constexpr float bound = 1.0e-5f;
    constexpr float chorusBound = 1.0e-4f;

    for (const double rate : rates)
    {
        for (const auto& c : allCases())
        {
            using Choice = VelmoraDelayAudioProcessor::MathsChoice;
            Path fast (rate, Choice::fast, false), exact (rate, Choice::exact, false);
            for (auto* p : { &fast, &exact })
                p->apply (c);

            const bool chorusOn = exact.harness.processor.chorus->get() >= 0.002f;
            float worst = 0.0f;
            runSideBySide ({ &fast, &exact }, closenessSeconds, { 512 }, [] (int, Path&) {},
                [&] (const std::vector<juce::AudioBuffer<float>>& out, int)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < out[0].getNumSamples(); ++i)
                            worst = std::max (worst, std::abs (out[0].getSample (ch, i) - out[1].getSample (ch, i)));
                });
            EXPECT_LE (worst, chorusOn ? chorusBound : bound) << nameOf (c, rate);
        }
    }
}

TEST (EngineMaths, FastSinhFollowsTheLibraryOverTheBandwidthRange)
{
    for (double x = 1.0; x <= 64.0; x += 1.0e-3)
    {
        const double exact = ExactMaths::sinh (x);
        ASSERT_NEAR (FastMaths::sinh (x), exact, exact * 5.0e-16) << x;
        if (x <= 20.0)
        {
            ASSERT_EQ ((float) FastMaths::sinh (x), (float) exact) << x;
        }
    }
}

TEST (EngineMaths, SinhsOfFourOrEightLanesAreEachLanesSinh)
{
    auto check = [] (auto x)
    {
        const auto many = WidestMaths::sinh (x);
        for (size_t i = 0; i < sizeof x / sizeof (double); ++i)
        {
            const double lane = many[i], one = FastMaths::sinh (x[i]);
            if (std::memcmp (&lane, &one, sizeof one) != 0)
                return false;
        }
        return true;
    };

    for (double x = 1.0; x <= 64.0; x += 8.0e-4)
    {
        const double h = 1.0e-4;
        ASSERT_TRUE (check (Double8 { x, x + h, x + 2 * h, x + 3 * h, x + 4 * h, x + 5 * h, x + 6 * h, x + 7 * h })) << x;
        ASSERT_TRUE (check (Double4 { x + h / 2, x + 3 * h / 2, x + 5 * h / 2, x + 7 * h / 2 })) << x;
    }

    // Lanes outside the inline range, where the library answers, beside lanes inside it.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double edges[] = { 1.0, 0.9999999999999999, 64.0, 64.00000000000001, 0.0, -3.0, 700.0, 1000.0, inf, -inf, nan, 2.5 };
    for (const double a : edges)
        for (const double b : edges)
        {
            EXPECT_TRUE (check (Double4 { a, b, 3.75, a })) << a << ", " << b;
            EXPECT_TRUE (check (Double8 { 3.75, a, 2.0, 9.5, b, 63.0, a, 1.5 })) << a << ", " << b;
        }
}

namespace
{
    /** Whether the lanes' exponentials of every stride-th float from `from` to `to` (their bits),
        eight neighbours at a time and four, and of lanes mixed from inside and outside the inline
        range, are each the library's bit for bit; the first float where not goes to `failed`. */
    forcedinline bool exponentialsAreTheLibrarys (uint32_t from, uint32_t to, uint32_t stride, float& failed)
    {
        auto floatOf = [] (uint32_t bits) { float x; std::memcpy (&x, &bits, sizeof x); return x; };
        auto check = [&] (auto x) __attribute__ ((always_inline))
        {
            const auto many = WidestMaths::exp (x);
            for (size_t i = 0; i < sizeof x / sizeof (float); ++i)
                if (! same (many[i], std::exp (x[i])))
                {
                    failed = x[i];
                    return false;
                }
            return true;
        };

        for (uint32_t bits = from; bits + 8 * stride <= to + stride; bits += 8 * stride)
        {
            Float8 eight;
            Float4 four;
            for (uint32_t i = 0; i < 8; ++i)
                eight[i] = floatOf (bits + i * stride);
            for (uint32_t i = 0; i < 4; ++i)
                four[i] = floatOf (bits + (2 * i + 1) * stride / 2);
            if (! check (eight) || ! check (four))
                return false;
        }

        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const float edges[] = { 1.0f, 0.99999994f, 16.0f, 16.000002f, 0.0f, -3.0f, 88.0f, 100.0f, inf, -inf, nan, 2.5f };
        for (const float a : edges)
            for (const float b : edges)
                if (! check (Float4 { a, b, 3.75f, a }) || ! check (Float8 { 3.75f, a, 2.0f, 9.5f, b, 15.0f, a, 1.5f }))
                    return false;
        return true;
    }

    /** The same, compiled for AVX-512 as the engine's widest path is. */
    [[gnu::target ("avx2,avx512f,avx512vl,avx512dq,avx512bw")]]
    bool exponentialsAreTheLibrarysWithAvx512 (uint32_t from, uint32_t to, uint32_t stride, float& failed)
    {
        return exponentialsAreTheLibrarys (from, to, stride, failed);
    }
}

TEST (EngineMaths, ExponentialsOfFourOrEightLanesAreTheLibrarys)
{
    // Every float from 1 to 16, where the filter corners' exponents lie (3 to 10): each lane is
    // expf's result bit for bit, including the lanes so near a rounding tie that the library
    // answers them. As plain code, and as the processor runs it where it has AVX-512.
    constexpr uint32_t stride = underSanitizers ? 61 : 1;
    const uint32_t from = 0x3f800000, to = 0x41800000;   // 1.0f and 16.0f
    float failed = 0.0f;
    EXPECT_TRUE (exponentialsAreTheLibrarys (from, to, stride, failed)) << failed;
    if (runsWidestMaths())
    {
        EXPECT_TRUE (exponentialsAreTheLibrarysWithAvx512 (from, to, stride, failed)) << failed;
    }
}

TEST (EngineMaths, TheEqDesignOfBothPoliciesGivesTheSameCoefficients)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        for (float frequency = 40.0f; frequency < 18000.0f; frequency *= 1.01f)
        {
            PeakingEq fast, exact;
            fast.design<FastMaths> (rate, 11.0f, frequency);
            exact.design<ExactMaths> (rate, 11.0f, frequency);
            ASSERT_EQ (fast.run.b0, exact.run.b0) << rate << " Hz, centre " << frequency;
            ASSERT_EQ (fast.run.b2, exact.run.b2) << rate << " Hz, centre " << frequency;
            ASSERT_EQ (fast.run.a2, exact.run.a2) << rate << " Hz, centre " << frequency;
        }
    }
}

TEST (EngineMaths, InlineSineAndCosineGiveTheLibrarysResults)
{
    // Every float the engine takes a sine or cosine of: the saturator's ±pi/2, the LFO and
    // chorus phases up to 10 pi, the EQ's angles below pi, and a margin. Where the library
    // itself differs between processors (its reduction fused or not), the two may differ
    // by an ulp on a handful of inputs; on this one they agree everywhere.
    constexpr uint32_t stride = underSanitizers ? 997 : 1;
    auto bitsOf = [] (float x) { int32_t bits; std::memcpy (&bits, &x, sizeof bits); return bits; };
    auto floatOf = [] (uint32_t bits) { float x; std::memcpy (&x, &bits, sizeof x); return x; };
    auto ulps = [&] (float a, float b) { return std::abs ((int64_t) bitsOf (a) - (int64_t) bitsOf (b)); };
    const auto highest = (uint32_t) bitsOf (40.0f);

    // The two from one reduction must be the two alone, bit for bit.
    struct Count { uint64_t differing = 0; int64_t worst = 0; uint64_t pairsApart = 0; };
    auto check = [&] (uint32_t from, uint32_t to, Count& count)
    {
        for (uint32_t bits = from; bits < to; bits += stride)
            for (const uint32_t sign : { 0u, 0x80000000u })
            {
                const float x = floatOf (bits | sign);
                const float s = FastMaths::sine (x), c = FastMaths::cosine (x);
                for (const int64_t d : { ulps (s, ExactMaths::sine (x)), ulps (c, ExactMaths::cosine (x)) })
                    if (d != 0)
                    {
                        ++count.differing;
                        count.worst = std::max (count.worst, d);
                    }

                float pairSine, pairCosine;
                FastMaths::sineAndCosine (x, pairSine, pairCosine);
                if (bitsOf (pairSine) != bitsOf (s) || bitsOf (pairCosine) != bitsOf (c))
                    ++count.pairsApart;
            }
    };

    Count low, high;
    std::thread other ([&] { check (0, highest / 2, low); });
    check (highest / 2, highest + 1, high);
    other.join();

    EXPECT_LE (std::max (low.worst, high.worst), 1);
    EXPECT_LE (low.differing + high.differing, 64u);
    EXPECT_EQ (low.pairsApart + high.pairsApart, 0u);
    EXPECT_EQ (FastMaths::sine (1000.0f), std::sin (1000.0f));
    EXPECT_TRUE (std::isnan (FastMaths::cosine (std::numeric_limits<float>::infinity())));
    float s, c;
    FastMaths::sineAndCosine (1000.0f, s, c);
    EXPECT_TRUE (s == std::sin (1000.0f) && c == std::cos (1000.0f));
    FastMaths::sineAndCosine (-std::numeric_limits<float>::infinity(), s, c);
    EXPECT_TRUE (std::isnan (s) && std::isnan (c));
}

TEST (EngineMaths, APairsSinesAreEachLanesSine)
{
    // Both lanes in one pass where both lie in the first range, in the pass of the nearest
    // quadrants within 2, lane by lane elsewhere: every pairing of ranges (tiny, first range,
    // reduced, library) and the edges between them. The float just above pi/4 rounds to
    // quadrant 1 but its negation to quadrant 0.
    const float edges[] = { 0.0f, -0.0f, 0x1p-13f, 0x1p-12f, -0x1p-12f, 0.1f, -0.5f, 0.74999994f, 0.75f, -0.75f,
                            0.785398f, 1.2f, -1.5707964f, 1.5707964f, 3.0f, 119.0f, 121.0f, 1000.0f,
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                            0.785398185f, -0.785398185f, 1.99999988f, -1.99999988f, 2.0f, -2.0f,
                            std::numeric_limits<float>::quiet_NaN() };
    std::vector<float> values (std::begin (edges), std::end (edges));
    std::mt19937 random (5);
    std::uniform_real_distribution<float> saturated (-1.6f, 1.6f);
    for (int i = 0; i < 4000; ++i)
        values.push_back (saturated (random));

    for (size_t i = 0; i < values.size(); ++i)
        for (const float right : { values[(i * 7919) % values.size()], edges[7], edges[12], edges[19] })
            for (const int maths : { 0, 1 })
            {
                const float left = values[i];
                const FilterPair x { left, right };
                const FilterPair y = maths == 0 ? FastMaths::sine (x) : ExactMaths::sine (x);
                const float l = maths == 0 ? FastMaths::sine (left) : ExactMaths::sine (left);
                const float r = maths == 0 ? FastMaths::sine (right) : ExactMaths::sine (right);
                ASSERT_TRUE (same (y[0], l) && same (y[1], r)) << left << ", " << right << " maths " << maths;
            }

    // Floats below 2 in strides, each beside a negative one of another quadrant or range.
    constexpr uint32_t stride = underSanitizers ? 4099 : 61;
    for (uint32_t bits = 0; bits < 0x40000000; bits += stride)
    {
        float left, right;
        const uint32_t other = (bits ^ 0x00400000) | 0x80000000;   // negative, another mantissa
        std::memcpy (&left, &bits, sizeof left);
        std::memcpy (&right, &other, sizeof right);
        const FilterPair y = FastMaths::sine (FilterPair { left, right });
        ASSERT_TRUE (same (y[0], FastMaths::sine (left)) && same (y[1], FastMaths::sine (right))) << left << ", " << right;
    }
}

TEST (EngineMaths, SinesOfSixteenLanesWithinTwoAreEachLanesSine)
{
    // The saturator's chunk at once: a quarter of the floats below 2 in both signs, sixteen
    // neighbours at a time, and lanes mixed from tiny, signed zeros, the first range, either
    // side of pi/4, the clamp's edges and NaN.
    constexpr uint32_t stride = underSanitizers ? 997 * 64 : 64;
    auto check = [&] (Float16 x)
    {
        const Float16 sines = WidestMaths::sineWithinTwo (x);
        for (int i = 0; i < 16; ++i)
            if (! same (sines[i], FastMaths::sine (x[i])))
                return false;
        return true;
    };

    uint64_t differing = 0;
    for (uint32_t bits = 0; bits < 0x40000000; bits += stride)
        for (const uint32_t sign : { 0u, 0x80000000u })
        {
            uint32_t lanes[16];
            for (uint32_t i = 0; i < 16; ++i)
                lanes[i] = (bits + i) | sign;
            Float16 x;
            std::memcpy (&x, lanes, sizeof x);
            differing += check (x) ? 0u : 1u;
        }
    EXPECT_EQ (differing, 0u);

    const float edges[] = { 0.0f, -0.0f, 0x1p-13f, 0x1p-12f, -0x1p-12f, 0.74999994f, 0.75f, -0.75f, 0.785398185f,
                            -0.785398185f, 1.5707964f, -1.5707964f, 1.99999988f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN() };
    constexpr size_t count = std::size (edges);
    for (size_t a = 0; a < count; ++a)
    {
        Float16 x;
        for (size_t i = 0; i < 16; ++i)
            x[i] = edges[(a + i * (i + 1) / 2) % count];
        EXPECT_TRUE (check (x)) << edges[a];
    }
}

TEST (EngineMaths, SinesOfFourOrEightLanesAreEachLanesSine)
{
    // Every float up to 40 in both signs, four or eight neighbours at a time, and lanes mixed
    // from every range: tiny, signed zeros, the unreduced first range, reduced, and beyond 120
    // (where all the lanes go one at a time).
    constexpr uint32_t stride = underSanitizers ? 997 * 4 : 4;
    auto check = [&] (auto x)
    {
        const auto sines = WidestMaths::sine (x), cosines = WidestMaths::cosine (x);
        for (size_t i = 0; i < sizeof x / sizeof (float); ++i)
            if (! same (sines[i], FastMaths::sine (x[i])) || ! same (cosines[i], FastMaths::cosine (x[i])))
                return false;
        return true;
    };

    std::atomic<uint64_t> differing { 0 };
    auto sweep = [&] (uint32_t from, uint32_t to)
    {
        // Eight neighbours at a time, then the same four at a time.
        for (uint32_t bits = from; bits < to; bits += 2 * stride)
            for (const uint32_t sign : { 0u, 0x80000000u })
            {
                uint32_t lanes[8];
                for (uint32_t i = 0; i < 8; ++i)
                    lanes[i] = (bits + i) | sign;
                Float8 eight;
                Float4 four[2];
                std::memcpy (&eight, lanes, sizeof eight);
                std::memcpy (four, lanes, sizeof four);
                if (! check (eight) || ! check (four[0]) || ! check (four[1]))
                    ++differing;
            }
    };
    uint32_t highest;
    const float forty = 40.0f;
    std::memcpy (&highest, &forty, sizeof highest);
    std::thread other ([&] { sweep (0, highest / 2); });
    sweep (highest / 2, highest + 1);
    other.join();
    EXPECT_EQ (differing.load(), 0u);

    const float edges[] = { 0.0f, -0.0f, 0x1p-13f, 0x1p-12f, -0x1p-12f, 0.74999994f, 0.75f, 0.785398f, -1.5707964f,
                            31.415928f, 119.99999f, 120.0f, -130.0f, 1000.0f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    constexpr size_t count = std::size (edges);
    for (size_t a = 0; a < count; ++a)
        for (size_t b = 0; b < count; ++b)
        {
            const float c = edges[(a + b) % count], d = edges[(a * b + 1) % count];
            EXPECT_TRUE (check (Float4 { edges[a], edges[b], c, d })) << edges[a] << ", " << edges[b];
            EXPECT_TRUE (check (Float8 { 0.5f, edges[a], 2.0f, edges[b], c, 31.0f, d, -7.0f })) << edges[a] << ", " << edges[b];
        }
}

TEST (EngineSpeedPaths, StretchesStoppedAnywhereLeaveTheEngineAsFrameByFrame)
{
    // A stretch stops wherever an update is asked for, also inside a batch whose LFO sweep and
    // EQ designs are made before its audio: what it leaves must be what single frames leave.
    constexpr int total = 6000;
    std::mt19937 random (11);
    const Frames frames = Frames::noise (total, random);

    DelaySettings everyStage;
    everyStage.chorus = 0.6f;
    everyStage.comp = 0.7f;
    everyStage.lfoAmount = 0.8f;
    everyStage.eqBoost = 0.9f;
    everyStage.feedback = 1.0f;
    everyStage.unitsIndex = DelayEngine::milliseconds;   // echoes within the run, chorus reads included
    everyStage.timeA = 0.3f;
    everyStage.timeB = 0.7f;

    for (const auto& settings : { everyStage, DelaySettings {} })
    {
        auto [stretched, single] = twinEngines (settings, 48000.0, 96000.0f);

        Frames a = frames, b = frames;

        // Stops after 1 to a batch and a chunk of frames: inside, at and across chunks and the
        // batches made ahead. After each stretch the EQ must hold the design of its last frame,
        // as an update may keep it.
        for (int first = 0; first < total;)
        {
            const int stop = 1 + (int) (random() % (DelayLoop::batch + DelayLoop::chunk));
            const int ran = stretched->run<FastMaths> (a, first, total - first, StopAfter { stop });
            for (int i = first; i < first + ran; ++i)
                b.write (i, single->process<FastMaths> (b.read (i)));
            first += ran;

            const auto& x = stretched->peakingEq();
            const auto& y = single->peakingEq();
            ASSERT_EQ (std::memcmp (&x.run, &y.run, sizeof x.run), 0) << first;
            ASSERT_EQ (x.designFrequency, y.designFrequency) << first;
            ASSERT_EQ (x.b0, y.b0) << first;
        }

        EXPECT_EQ (std::memcmp (a.out.data(), b.out.data(), sizeof (float) * a.out.size()), 0);
        EXPECT_EQ (stretched->writePosition(), single->writePosition());

        // And they go on alike.
        for (int i = 0; i < 64; ++i)
        {
            const auto p = stretched->process<FastMaths> ({ 0.1f, -0.1f });
            const auto q = single->process<FastMaths> ({ 0.1f, -0.1f });
            ASSERT_EQ (p.left, q.left) << i;
            ASSERT_EQ (p.right, q.right) << i;
        }
    }
}

TEST (EngineSpeedPaths, PhasesWrapInsideBatchesAsFrameByFrame)
{
    // Batches step their phases eight frames at a time without a wrap and again with their
    // wraps where one passed it. At 1 kHz and the LFO's top speed the LFO's phases wrap every
    // two thousand frames or so and the chorus's every twelve thousand, at every place in a batch.
    constexpr double rate = 1000.0;
    constexpr int total = 40000;
    std::mt19937 random (5);
    const Frames frames = Frames::noise (total, random);

    DelaySettings settings;
    settings.chorus = 0.6f;
    settings.lfoAmount = 0.8f;
    settings.lfoSpeed = 1.0f;
    settings.eqBoost = 0.9f;
    settings.feedback = 1.0f;

    auto [stretched, single] = twinEngines (settings, rate, 2000.0f);

    Frames a = frames, b = frames;
    for (int first = 0; first < total;)
        first += stretched->run<FastMaths> (a, first, total - first, StopAfter { 1 + (int) (random() % 200) });
    for (int i = 0; i < total; ++i)
        b.write (i, single->process<FastMaths> (b.read (i)));

    EXPECT_EQ (std::memcmp (a.out.data(), b.out.data(), sizeof (float) * a.out.size()), 0);
}

TEST (EngineSpeedPaths, ChunksRunStageByStageOnlyWhereNoFrameReadsWhatAnEarlierOneWrites)
{
    // Around the shortest delay that lets frames run a chunk at a time, stretches must give
    // what single frames give: plain taps at 1..24 samples (tap A at d, tap B at 2d), and
    // chorus taps from 8 samples on, run until tap A's modulation has passed its low point,
    // where the chorus reads nearest the write position.
    constexpr int total = 64000;
    std::mt19937 random (3);
    const Frames frames = Frames::noise (total, random);

    struct Run { int delay; float chorus; int frames; };
    std::vector<Run> runs;
    for (int delay = 1; delay <= 24; ++delay)
        runs.push_back ({ delay, 0.0f, 3000 });
    for (int delay = 8; delay <= 13; ++delay)
        runs.push_back ({ delay, 0.3f, total });

    for (const auto [delay, chorus, length] : runs)
        {
            DelaySettings settings;
            settings.unitsIndex = DelayEngine::tenthSixteenths;   // bar / 160 × (1 + 15 × time)
            settings.timeA = 0.0f;
            settings.timeB = 1.0f / 15.0f;
            settings.feedback = 1.0f;
            settings.chorus = chorus;
            const float bar = 160.0f * (float) delay;

            auto [stretched, single] = twinEngines (settings, 48000.0, bar);

            Frames a = frames, b = frames;
            // Stretches of 100 frames: the first one glides to the delays, the next hold still.
            for (int first = 0; first < length;)
                first += stretched->run<FastMaths> (a, first, std::min (100, length - first), StopAfter { 101 });
            for (int i = 0; i < length; ++i)
                b.write (i, single->process<FastMaths> (b.read (i)));

            ASSERT_EQ (stretched->delayA(), (float) delay);
            EXPECT_EQ (std::memcmp (a.out.data(), b.out.data(), sizeof (float) * a.out.size()), 0)
                << "delay " << delay << ", chorus " << chorus;
        }
}

TEST (EngineSpeedPaths, FilterGlidesInsideStretchesStepAsAnUpdateBeforeEveryFrameWould)
{
    // The processor's update while only the corners glide: one step of each smoother, then
    // the filters. Frame by frame it runs before every frame; a stretch makes the same steps
    // itself and hands the glide back where it stopped.
    constexpr int total = 30000;   // longer than the glides, so that they arrive inside a stretch
    constexpr double rate = 48000.0;
    std::mt19937 random (5);
    Frames a = Frames::noise (total, random), b = a;

    DelaySettings settings;
    settings.unitsIndex = DelayEngine::milliseconds;
    settings.feedback = 0.9f;
    settings.chorus = 0.3f;
    settings.lfoAmount = 0.5f;
    settings.eqBoost = 0.8f;

    DelayEngine::CornerGlide start;
    for (auto* smoother : { &start.highPass, &start.lowPass })
    {
        smoother->rampMode = 0;
        smoother->step = (float) (3.0 / rate);
    }
    start.highPass.current = 0.0f;
    start.highPass.target = 0.6f;
    start.lowPass.current = 1.0f;
    start.lowPass.target = 0.2f;

    // The update before a frame: the glides' next step and the filters from it.
    auto update = [&] (DelayEngine& engine, DelayEngine::CornerGlide& glide)
    {
        DelaySettings s = settings;
        s.highPassPosition = glide.highPass.next();
        s.lowPassPosition = glide.lowPass.next();
        if (engine.differsOnlyInFilters (s, rate))
            engine.moveFilters (s);
        else
            engine.update<FastMaths> (s, rate);
        constexpr float arrivedWithin = juce::AudioParameterFloatTavrox::arrivedWithin;
        glide.running = std::abs (glide.highPass.target - glide.highPass.current) > arrivedWithin
                     || std::abs (glide.lowPass.target - glide.lowPass.current) > arrivedWithin;
    };

    auto stretched = std::make_unique<DelayEngine>(), single = std::make_unique<DelayEngine>();
    auto glideA = start, glideB = start;
    for (auto* e : { stretched.get(), single.get() })
        e->setTiming (rate, 96000.0f);

    for (int i = 0; i < total; ++i)
    {
        if (i == 0 || glideB.running)
            update (*single, glideB);
        b.write (i, single->process<FastMaths> (b.read (i)));
    }

    int stretches = 0;
    for (int first = 0; first < total; ++stretches)
    {
        if (first == 0 || glideA.running)
            update (*stretched, glideA);
        StopAfter stop { 1 + (int) (random() % 700) };
        first += glideA.running ? stretched->run<FastMaths> (a, first, total - first, stop, glideA)
                                : stretched->run<FastMaths> (a, first, total - first, stop);
    }

    EXPECT_FALSE (glideB.running);   // both glides arrived within the run
    EXPECT_FALSE (glideA.running);
    EXPECT_GT (stretches, 20);
    EXPECT_EQ (glideA.highPass.current, glideB.highPass.current);
    EXPECT_EQ (glideA.lowPass.current, glideB.lowPass.current);
    EXPECT_EQ (std::memcmp (a.out.data(), b.out.data(), sizeof (float) * a.out.size()), 0);
}
