// The engine's ways of running the same frames against each other: every instruction set's
// frames give the same output bit for bit, and stretches of frames give what single frames
// give, however they are cut, under automation, tempo and program changes, across the lines'
// wrap, around the shortest delays that let a chunk run stage by stage and while the filter
// corners glide.
#include "EngineHarness.h"
#include "delay/dsp/Kernel.h"
#include "tests/Sanitizers.h"

#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace
{
    constexpr bool underSanitizers = VELMORA_ADDRESS_SANITIZER || VELMORA_THREAD_SANITIZER;
    constexpr double bitExactSeconds = underSanitizers ? 1.0 : 3.0;
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

    /** The instruction sets this processor runs. */
    std::vector<dsp::InstructionSet> runnable()
    {
        std::vector<dsp::InstructionSet> sets;
        for (const auto set : { dsp::InstructionSet::sse2, dsp::InstructionSet::avx2, dsp::InstructionSet::avx512, dsp::InstructionSet::neon })
            if (dsp::runs (set))
                sets.push_back (set);
        return sets;
    }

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

    /** One processor run through processBlock() or through the base's frame loop, which calls
        processSample() for every frame, on the frames of an instruction set. */
    struct Path
    {
        Path (double rate, dsp::InstructionSet set, bool framewise) : harness (rate), perFrame (framewise)
        {
            harness.processor.useInstructionSet (set);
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
            case 37: h.set ("mix", (float) (index % 5) / 4.0f); h.set ("eq_boost", (float) (index % 3) / 2.0f); break;
            default: break;
        }
        if (index == 60)
            h.processor.setCurrentProgram ((c.program + 5) % 15);   // a program change mid-run
        if (index == 100)
            h.processor.reset();
    }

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

    //==========================================================================
    /** A block of frames as the engine reads and writes them, in place. */
    struct Block
    {
        std::vector<float> left, right;

        dsp::Frames frames() { return { left.data(), right.data(), right.data(), true }; }

        static Block noise (int total, std::mt19937& random)
        {
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            Block b;
            for (int i = 0; i < total; ++i)
            {
                b.left.push_back (noise (random));
                b.right.push_back (noise (random));
            }
            return b;
        }

        bool operator== (const Block& other) const { return left == other.left && right == other.right; }
    };

    /** One frame of a block through the engine's frame path. */
    void processFrame (dsp::Engine& engine, Block& b, int i, double rate, float bar)
    {
        const auto out = engine.process ({ b.left[(size_t) i], b.right[(size_t) i] }, rate, bar);
        b.left[(size_t) i] = out.left;
        b.right[(size_t) i] = out.right;
    }

    const std::atomic<bool> down { false };

    /** Two engines alike, updated with the settings at the rate and given the bar: one to run
        in stretches and one frame by frame. */
    std::pair<std::unique_ptr<dsp::Engine>, std::unique_ptr<dsp::Engine>> twinEngines (const dsp::Settings& settings, double rate, float bar)
    {
        auto stretched = std::make_unique<dsp::Engine>(), single = std::make_unique<dsp::Engine>();
        for (auto* e : { stretched.get(), single.get() })
        {
            e->update (settings, rate);
            e->setTiming (rate, bar);
        }
        return { std::move (stretched), std::move (single) };
    }

    dsp::Settings everyStage()
    {
        dsp::Settings s;
        s.chorus = 0.6f;
        s.comp = 0.7f;
        s.lfoAmount = 0.8f;
        s.eqBoost = 0.9f;
        s.feedback = 1.0f;
        return s;
    }
}

TEST (EnginePaths, EveryInstructionSetGivesTheSameOutputInBlocksAndFrameByFrame)
{
    // Uneven blocks, so that updates, tempo changes and glides fall anywhere in a block. What a
    // processor runs must not change what it sounds like.
    const std::vector<int> blockSizes { 512, 37, 1, 300, 512, 64, 999 };
    const auto sets = runnable();
    for (const double rate : rates)
        for (const auto& c : allCases())
        {
            std::vector<std::unique_ptr<Path>> paths;
            paths.push_back (std::make_unique<Path> (rate, sets.front(), true));
            for (const auto set : sets)
                paths.push_back (std::make_unique<Path> (rate, set, false));
            std::vector<Path*> all;
            for (auto& p : paths)
            {
                p->apply (c);
                all.push_back (p.get());
            }

            int differing = 0;
            runSideBySide (all, bitExactSeconds, blockSizes,
                [&] (int index, Path& p) { automate (index, p, c); },
                [&] (const std::vector<juce::AudioBuffer<float>>& out, int start)
                {
                    for (size_t p = 1; p < out.size(); ++p)
                        if (! sameOutput (out[0], out[p]) && differing++ == 0)
                            ADD_FAILURE() << nameOf (c, rate) << ", " << dsp::nameOf (sets[p - 1])
                                          << " in blocks: first difference from the frames in the block from frame " << start;
                });
            EXPECT_EQ (differing, 0) << nameOf (c, rate);
        }
}

TEST (EnginePaths, EveryInstructionSetReadsAlikeWhereTheLinesWrap)
{
    // Past 2^20 frames the write position wraps, and the chorus reads around it.
    constexpr double rate = 44100.0;
    const double seconds = (dsp::lineLength + 40000) / rate;
    const auto sets = runnable();
    for (const int program : { 8, 13 })   // the chorus at full depth, with and without the compressor
    {
        std::vector<std::unique_ptr<Path>> paths;
        std::vector<Path*> all;
        for (const auto set : sets)
        {
            paths.push_back (std::make_unique<Path> (rate, set, false));
            paths.back()->apply ({ program, false, -1.0f });
            all.push_back (paths.back().get());
        }
        int differing = 0;
        runSideBySide (all, underSanitizers ? 1.0 : seconds, { 512 }, [] (int, Path&) {},
            [&] (const std::vector<juce::AudioBuffer<float>>& out, int start)
            {
                for (size_t p = 1; p < out.size(); ++p)
                    if (! sameOutput (out[0], out[p]) && differing++ == 0)
                        ADD_FAILURE() << "program " << program << ": first difference in the block from frame " << start;
            });
        EXPECT_EQ (differing, 0) << "program " << program;
    }
}

TEST (EnginePaths, StretchesStoppedAnywhereLeaveTheEngineAsFrameByFrame)
{
    // A stretch stops wherever an update is asked for, also inside a batch whose LFO sweep and
    // EQ designs are made before its audio: what it leaves must be what single frames leave.
    constexpr int total = 6000;
    std::mt19937 random (11);
    const Block frames = Block::noise (total, random);

    auto all = everyStage();
    all.unitsIndex = dsp::Engine::milliseconds;   // echoes within the run, chorus reads included
    all.timeA = 0.3f;
    all.timeB = 0.7f;

    for (const auto& settings : { all, dsp::Settings {} })
    {
        auto [stretched, single] = twinEngines (settings, 48000.0, 96000.0f);
        Block a = frames, b = frames;

        // Stops after 1 to a batch and a chunk of frames: inside, at and across chunks and the
        // batches made ahead. After each stretch the EQ must hold the design of its last frame,
        // as an update may keep it.
        for (int first = 0; first < total;)
        {
            const int length = std::min (1 + (int) (random() % (128 + 8)), total - first);
            const int ran = stretched->run (a.frames(), first, length, down);
            ASSERT_EQ (ran, length);
            for (int i = first; i < first + ran; ++i)
                processFrame (*single, b, i, 48000.0, 96000.0f);
            first += ran;

            const auto& x = stretched->inside().eq;
            const auto& y = single->inside().eq;
            ASSERT_EQ (std::memcmp (x.run, y.run, sizeof x.run), 0) << first;
            ASSERT_EQ (x.designFrequency, y.designFrequency) << first;
            ASSERT_EQ (x.b0, y.b0) << first;
        }

        EXPECT_TRUE (a == b);
        EXPECT_EQ (stretched->writePosition(), single->writePosition());

        // And they go on alike.
        for (int i = 0; i < 64; ++i)
        {
            const auto p = stretched->process ({ 0.1f, -0.1f }, 48000.0, 96000.0f);
            const auto q = single->process ({ 0.1f, -0.1f }, 48000.0, 96000.0f);
            ASSERT_EQ (p.left, q.left) << i;
            ASSERT_EQ (p.right, q.right) << i;
        }
    }
}

TEST (EnginePaths, PhasesWrapInsideBatchesAsFrameByFrame)
{
    // At 1 kHz and the LFO's top speed the LFO's phases wrap every two thousand frames or so
    // and the chorus's every twelve thousand, at every place in a batch.
    constexpr double rate = 1000.0;
    constexpr int total = 40000;
    std::mt19937 random (5);
    const Block frames = Block::noise (total, random);

    auto settings = everyStage();
    settings.lfoSpeed = 1.0f;
    auto [stretched, single] = twinEngines (settings, rate, 2000.0f);

    Block a = frames, b = frames;
    for (int first = 0; first < total;)
        first += stretched->run (a.frames(), first, std::min (1 + (int) (random() % 200), total - first), down);
    for (int i = 0; i < total; ++i)
        processFrame (*single, b, i, rate, 2000.0f);
    EXPECT_TRUE (a == b);
}

TEST (EnginePaths, PhasesComeARowAtATimeOnlyWhereEveryStepRoundsAlike)
{
    // A batch's phases as a row p + k d against the steps one by one: where the increment lies
    // halfway between two ulps (each sum rounds to even, so the steps alternate), where the
    // phases cross into the next binade or past the wrap, from zero, and with increments too
    // small to move the phase or as large as it.
    const auto bitsAbove = [] (float x, int n) { for (int i = 0; i < n; ++i) x = std::nextafter (x, 2.0f * x + 1.0f); return x; };
    const struct { float start, increment; } cases[] = {
        { 1.0f, 0x1p-24f }, { bitsAbove (1.0f, 1), 0x1p-24f }, { bitsAbove (1.0f, 1), 3.0f * 0x1p-24f },
        { 1.9999f, 0.0001f }, { 15.9f, 0.01f }, { 31.3f, 0.01f }, { 31.41592f, 0.00001f },
        { 0.0f, 0.001f }, { 0x1p-130f, 0.001f }, { 5.0f, 1e-9f }, { 5.0f, 4.0f }, { 3.0f, 7.0f }, { 2.5f, 0.0f },
        { 20.0f, 0.000131f }, { 0.3f, 0.0023f },
    };
    for (const auto& c : cases)
        for (const int n : { 1, 2, 5, 16, 128 })
        {
            float row[dsp::batchLength];
            const float after = dsp::kernel::phasesFrom<xsimd::default_arch> (c.start, c.increment, n, row);
            float p = c.start;
            for (int k = 0; k < n; ++k)
            {
                ASSERT_EQ (row[k], p) << c.start << " + " << c.increment << ", frame " << k << " of " << n;
                p = dsp::kernel::steppedPhase (p, c.increment);
            }
            ASSERT_EQ (after, p) << c.start << " + " << c.increment << ", " << n << " frames";
        }
}

TEST (EnginePaths, RampsComeARowAtATimeOnlyWhereEveryStepRoundsAlike)
{
    // A filter corner's linear ramp as a row p + k d against its steps one by one: rising and
    // falling, reaching its target or a binade's edge within the row, at its target, with a step
    // halfway between two ulps, as a second-order follower and with a broken target.
    struct Case { float current, target, step; int32_t mode; };
    const Case cases[] = {
        { 0.3f, 1.0f, 6.9e-5f, 0 }, { 0.7f, 0.0f, 6.9e-5f, 0 }, { 0.4999f, 1.0f, 6.9e-5f, 0 }, { 0.5001f, 0.0f, 6.9e-5f, 0 },
        { 0.3f, 0.3005f, 6.9e-5f, 0 }, { 0.3f, 0.2995f, 6.9e-5f, 0 }, { 0.25f, 0.25f, 6.9e-5f, 0 }, { 1.0f, 0.0f, 0x1p-24f, 0 },
        { 0.75f + 0x1p-24f, 1.0f, 3.0f * 0x1p-25f, 0 }, { 0.0f, 1.0f, 6.9e-5f, 0 }, { 0.3f, 1.0f, 6.9e-5f, juce::ValueSmoother::secondOrderMode },
        { 0.3f, NAN, 6.9e-5f, 0 }, { 0.3f, 1.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
        for (const int n : { 1, 2, 7, 127 })
        {
            juce::ValueSmoother s;
            s.current = c.current;
            s.target = c.target;
            s.step = c.step;
            s.rampMode = c.mode;
            s.coefficient = 0.01f;
            s.damping = 2.0f;
            float d, row[dsp::batchLength];
            if (! dsp::kernel::rampsEvenly (s, n, d))
                continue;
            dsp::kernel::evenSteps<xsimd::default_arch> (s.current, d, 1, n, row);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (row[k], s.next()) << c.current << " to " << c.target << ", step " << k + 1 << " of " << n;
        }
}

TEST (EnginePaths, ChunksRunStageByStageOnlyWhereNoFrameReadsWhatAnEarlierOneWrites)
{
    // Around the shortest delay that lets frames run a chunk at a time, stretches must give
    // what single frames give: plain taps at 1..40 samples (tap A at d, tap B at 2d), and
    // chorus taps from 14 samples on, run until tap A's modulation has passed its low point,
    // where the chorus reads nearest the write position.
    constexpr int total = 64000;
    std::mt19937 random (3);
    const Block frames = Block::noise (total, random);

    struct Run { int delay; float chorus; int frames; };
    std::vector<Run> runs;
    for (int delay = 1; delay <= 40; ++delay)
        runs.push_back ({ delay, 0.0f, 3000 });
    for (int delay = 14; delay <= 24; ++delay)
        runs.push_back ({ delay, 0.3f, total });

    for (const auto [delay, chorus, length] : runs)
    {
        dsp::Settings settings;
        settings.unitsIndex = dsp::Engine::tenthSixteenths;   // bar / 160 × (1 + 15 × time)
        settings.timeA = 0.0f;
        settings.timeB = 1.0f / 15.0f;
        settings.feedback = 1.0f;
        settings.chorus = chorus;
        const float bar = 160.0f * (float) delay;
        auto [stretched, single] = twinEngines (settings, 48000.0, bar);

        Block a = frames, b = frames;
        a.left.resize ((size_t) length);
        a.right.resize ((size_t) length);
        b = a;
        // Stretches of 100 frames: the first one glides to the delays, the next hold still.
        for (int first = 0; first < length;)
            first += stretched->run (a.frames(), first, std::min (100, length - first), down);
        for (int i = 0; i < length; ++i)
            processFrame (*single, b, i, 48000.0, bar);

        ASSERT_EQ (stretched->delayA(), (float) delay);
        EXPECT_TRUE (a == b) << "delay " << delay << ", chorus " << chorus;
    }
}

TEST (EnginePaths, FilterGlidesInsideStretchesStepAsAnUpdateBeforeEveryFrameWould)
{
    // The processor's update while only the corners glide: one step of each smoother, then
    // the filters. Frame by frame it runs before every frame; a stretch makes the same steps
    // itself and hands the glide back where it stopped.
    constexpr int total = 30000;   // longer than the glides, so that they arrive inside a stretch
    constexpr double rate = 48000.0;
    std::mt19937 random (5);
    Block a = Block::noise (total, random), b = a;

    dsp::Settings settings;
    settings.unitsIndex = dsp::Engine::milliseconds;
    settings.feedback = 0.9f;
    settings.chorus = 0.3f;
    settings.lfoAmount = 0.5f;
    settings.eqBoost = 0.8f;

    dsp::CornerGlide start;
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
    auto update = [&] (dsp::Engine& engine, dsp::CornerGlide& glide)
    {
        dsp::Settings s = settings;
        s.highPassPosition = glide.highPass.next();
        s.lowPassPosition = glide.lowPass.next();
        if (engine.differsOnlyInFilters (s, rate))
            engine.moveFilters (s);
        else
            engine.update (s, rate);
        constexpr float arrivedWithin = juce::AudioParameterFloatTavrox::arrivedWithin;
        glide.running = std::abs (glide.highPass.target - glide.highPass.current) > arrivedWithin
                     || std::abs (glide.lowPass.target - glide.lowPass.current) > arrivedWithin;
    };

    auto stretched = std::make_unique<dsp::Engine>(), single = std::make_unique<dsp::Engine>();
    auto glideA = start, glideB = start;
    for (auto* e : { stretched.get(), single.get() })
        e->setTiming (rate, 96000.0f);

    for (int i = 0; i < total; ++i)
    {
        if (i == 0 || glideB.running)
            update (*single, glideB);
        processFrame (*single, b, i, rate, 96000.0f);
    }

    int stretches = 0;
    for (int first = 0; first < total; ++stretches)
    {
        if (first == 0 || glideA.running)
            update (*stretched, glideA);
        const int length = std::min (1 + (int) (random() % 700), total - first);
        first += glideA.running ? stretched->run (a.frames(), first, length, down, glideA)
                                : stretched->run (a.frames(), first, length, down);
    }

    EXPECT_FALSE (glideB.running);   // both glides arrived within the run
    EXPECT_FALSE (glideA.running);
    EXPECT_GT (stretches, 20);
    EXPECT_EQ (glideA.highPass.current, glideB.highPass.current);
    EXPECT_EQ (glideA.lowPass.current, glideB.lowPass.current);
    EXPECT_TRUE (a == b);
}
