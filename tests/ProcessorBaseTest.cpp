// The block adapter: update rule, input limits, channel handling and the processing rate.
#include "MinimalProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using juce::StereoSample;

namespace
{
    // Records each update as 'u' and each frame as 'p', so a test can compare the exact order as a
    // string. The different offsets added to left and right show which side was written to which
    // channel.
    class ProbeProcessor : public MinimalProcessor
    {
    public:
        ProbeProcessor()
        {
            enableAllBuses();   // as the format wrappers do
            // Room for 1048576 entries, more than the longest run here, 600000 frames plus their
            // updates, so the log does not reallocate during processing.
            events.reserve (1 << 20);
        }

        void updateParameters() override
        {
            events.push_back ('u');
            // Taken only during an update, so a new host rate stays invisible here until the next
            // one runs.
            rate = processingSampleRate();
        }

        StereoSample processSample (StereoSample in) override
        {
            events.push_back ('p');
            received = in;
            // A raised flag takes effect before the next frame, not this one. While
            // requestUpdateEveryFrame is set, the short circuit leaves framesSeen uncounted; with
            // the default of -1 the comparison never matches.
            if (requestUpdateEveryFrame || ++framesSeen == raiseAfterFrame)
                parametersChanged = true;
            return { in.left + 100.0f, in.right + 200.0f };
        }

        void beginBlock (juce::AudioBuffer<float>&, int32_t frames) override { blockFrames.push_back (frames); }


        int32_t counter() const { return updateCounter; }

        void run (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processBlock (buffer, midi);
        }

        /** The same frames as run(), handed to the frames in stretches, as an effect with an
            inlined engine does: each stretch goes on while no update is asked for. */
        void runInStretches (juce::AudioBuffer<float>& buffer)
        {
            // The second callback gets a first frame and a count, and returns how many frames it
            // really processed, so the caller can update and continue from there.
            processFrames (buffer, [this] { updateParameters(); }, [this] (const FrameIO& io, int first, int count)
            {
                int done = 0;
                // At least one frame is processed per call, so count must not be zero. The flag is
                // tested after each frame, because processSample() may have just raised it.
                do
                {
                    io.write (first + done, processSample (io.read (first + done)));
                }
                while (++done < count && ! parametersChanged);
                return done;
            });
        }

        void runFrames (int frames)
        {
            juce::AudioBuffer<float> buffer (2, frames);
            buffer.clear();
            run (buffer);
        }

        size_t count (char kind) const { return (size_t) std::count (events.begin(), events.end(), kind); }

        std::vector<char> events;
        std::vector<int32_t> blockFrames;
        // The input as it arrived after the adapter's limiting, before the offsets are added.
        StereoSample received;
        bool requestUpdateEveryFrame = false;
        int64_t framesSeen = 0;
        int64_t raiseAfterFrame = -1;   // parametersChanged rises after this frame, as automation would
        double rate = 0.0;
    };

    StereoSample processOneFrame (ProbeProcessor& p, float left, float right)
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, left);
        buffer.setSample (1, 0, right);
        p.run (buffer);
        return { buffer.getSample (0, 0), buffer.getSample (1, 0) };
    }
}

// The first update is not spent on an empty block: beginBlock() sees 0 frames, but neither the log
// nor the counter moves.
TEST (BlockAdapter, EmptyBlockOnlyBeginsTheBlock)
{
    ProbeProcessor p;
    p.runFrames (0);
    ASSERT_EQ (p.blockFrames.size(), 1u);
    EXPECT_EQ (p.blockFrames[0], 0);
    EXPECT_TRUE (p.events.empty());
    EXPECT_EQ (p.counter(), 0);
}

TEST (BlockAdapter, UpdatesBeforeTheFirstFrameThenOnlyWhenAsked)
{
    ProbeProcessor p;
    p.runFrames (2);
    EXPECT_EQ (std::string (p.events.begin(), p.events.end()), "upp");

    p.parametersChanged = true;
    p.runFrames (2);
    EXPECT_EQ (std::string (p.events.begin(), p.events.end()), "uppupp");

    // Preparing again requests an update too, without the flag being set by the test.
    p.prepareToPlay (48000.0, 512);
    p.runFrames (1);
    EXPECT_EQ (std::string (p.events.begin(), p.events.end()), "uppuppup");
}

TEST (BlockAdapter, UpdatesEvery65536FramesWhateverTheBlockSizes)
{
    ProbeProcessor p;
    p.runFrames (1);   // counter 1, first update
    int frames = 1;
    const int sizes[] = { 1000, 333, 4096, 17 };
    for (int i = 0; frames < 65536 + 10; ++i)
    {
        // The last block is cut so that the run ends at 65546 frames. Twelve rounds of the four
        // sizes plus the first frame make 65353, so frame 65536 falls inside the final block of
        // 193 and not on a block edge.
        const int n = std::min (sizes[i % 4], 65536 + 10 - frames);
        p.runFrames (n);
        frames += n;
    }

    // Frame 65536 wraps the counter to 0 and triggers the second update.
    std::vector<size_t> updates;
    size_t frame = 0;
    for (char e : p.events)
    {
        // An update is logged before its frame, so it belongs to the frame after those counted so
        // far; frames are numbered from 1.
        if (e == 'u')
            updates.push_back (frame + 1);
        else
            ++frame;
    }
    ASSERT_EQ (updates.size(), 2u);
    EXPECT_EQ (updates[0], 1u);
    EXPECT_EQ (updates[1], 65536u);
}

// The flag raised by the third frame stays pending for the next block, so no update follows the
// last 'p'.
TEST (BlockAdapter, ProcessSampleCanAskForAnUpdateBeforeEveryFrame)
{
    ProbeProcessor p;
    p.requestUpdateEveryFrame = true;
    p.runFrames (3);
    EXPECT_EQ (std::string (p.events.begin(), p.events.end()), "upupup");
}

TEST (BlockAdapter, StretchesOfFramesUpdateExactlyWhenFrameByFrameDoes)
{
    // A change that arrives in the middle of a block, and the periodic update that falls in
    // the middle of another: the stretches must stop for both and keep the counter.
    ProbeProcessor single, stretched;
    // Raised while frame 30001 is processed, so the extra update comes before frame 30002. It does
    // not restart the counter: the periodic updates stay at multiples of 65536.
    for (auto* p : { &single, &stretched })
        p->raiseAfterFrame = 30001;

    const int sizes[] = { 1000, 333, 4096, 17, 1 };
    int frames = 0;
    // 140000 frames pass 131072 but not 196608, which gives two periodic updates besides the first
    // and the requested one.
    for (int i = 0; frames < 140000; ++i)
    {
        const int n = sizes[i % 5];
        juce::AudioBuffer<float> a (2, n), b (2, n);
        // Left runs from -40 to 9 and right from -25 to 24, so both lower limits and the right
        // upper limit are also crossed in the comparison.
        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 2; ++ch)
                a.setSample (ch, k, (float) ((frames + k) % 50) - (ch == 0 ? 40.0f : 25.0f));
        b.makeCopyOf (a);

        single.run (a);
        stretched.runInStretches (b);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0);
        frames += n;
    }

    EXPECT_EQ (stretched.count ('u'), 4u);   // first frame, after frame 30001, frames 65536 and 131072
    EXPECT_EQ (std::string (stretched.events.begin(), stretched.events.end()),
               std::string (single.events.begin(), single.events.end()));
    EXPECT_EQ (stretched.counter(), single.counter());
}

// The ranges differ per side: left is held to -30..20 and right to -20..20, so -25 passes on the
// left but becomes -20 on the right. Infinities go to the nearest limit.
TEST (BlockAdapter, LimitsEachSideOfTheInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float inL, inR, outL, outR; } cases[] = {
        { 25.0f, -25.0f, 20.0f, -20.0f },
        { -25.0f, 25.0f, -25.0f, 20.0f },
        { -35.0f, -35.0f, -30.0f, -20.0f },
        { nan, nan, 0.0f, 0.0f },          // NaN becomes silence, not a full-scale click
        { nan, -25.0f, 0.0f, -20.0f },     // each side on its own
        { 0.5f, nan, 0.5f, 0.0f },
        { inf, -inf, 20.0f, -20.0f },
        { -inf, inf, -30.0f, 20.0f },
        { 0.5f, -0.25f, 0.5f, -0.25f },
    };

    ProbeProcessor p;
    for (const auto& c : cases)
    {
        const auto out = processOneFrame (p, c.inL, c.inR);
        EXPECT_EQ (p.received.left, c.outL) << c.inL;
        EXPECT_EQ (p.received.right, c.outR) << c.inR;
        EXPECT_EQ (out.left, c.outL + 100.0f);
        EXPECT_EQ (out.right, c.outR + 200.0f);
    }
}

// The right side gets channel 0 after the left limit, hence -30 and not -20. The output is -30 +
// 100 = 70.
TEST (BlockAdapter, MonoFeedsChannelZeroToBothSidesAndWritesOnlyLeft)
{
    ProbeProcessor p;
    p.setPlayConfigDetails (1, 1, 48000.0, 64);
    juce::AudioBuffer<float> buffer (1, 1);
    buffer.setSample (0, 0, -40.0f);
    p.run (buffer);
    EXPECT_EQ (p.received.left, -30.0f);
    EXPECT_EQ (p.received.right, -30.0f);
    EXPECT_EQ (buffer.getSample (0, 0), 70.0f);
}

TEST (BlockAdapter, TwoInputsOneOutputReadsButDoesNotWriteChannelOne)
{
    ProbeProcessor p;
    p.setPlayConfigDetails (2, 1, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 0.25f);
    buffer.setSample (1, 0, 0.5f);
    p.run (buffer);
    EXPECT_EQ (p.received.right, 0.5f);
    EXPECT_EQ (buffer.getSample (0, 0), 100.25f);
    // Still the input value; writing the right side would have left 200.5.
    EXPECT_EQ (buffer.getSample (1, 0), 0.5f);
}

TEST (BlockAdapter, OutputsWithoutInputsAreClearedThenChannelOneIsWritten)
{
    ProbeProcessor p;
    p.setPlayConfigDetails (1, 3, 48000.0, 64);
    // Confirms that the layout was accepted before three channels are relied on.
    ASSERT_EQ (p.getTotalNumOutputChannels(), 3);
    juce::AudioBuffer<float> buffer (3, 4);
    // The 7 in every channel makes leftovers visible: channel 2 must be cleared to 0, while
    // channel 1 gets 7 + 200 from the mono input.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (ch, i, 7.0f);
    p.run (buffer);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 107.0f);
        EXPECT_EQ (buffer.getSample (1, i), 207.0f);   // right of a mono input: channel 0 again
        EXPECT_EQ (buffer.getSample (2, i), 0.0f);
    }
}

// One block spans more than nine counter periods, so the periodic updates inside it must not drop
// or end any frames.
TEST (BlockAdapter, ProcessesEveryFrameOfAVeryLongBlock)
{
    ProbeProcessor p;
    const int frames = 600000;
    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();
    p.run (buffer);
    EXPECT_EQ (p.count ('p'), (size_t) frames);
    EXPECT_EQ (buffer.getSample (0, frames - 1), 100.0f);
    EXPECT_EQ (buffer.getSample (1, frames - 1), 200.0f);
}

// Before any valid host rate the processor uses 96000. A rejected rate keeps the last one in use,
// so 500 leaves 96000, but the invalid rates after 48000 leave 48000.
TEST (ProcessingRate, AdoptsOnlyValidHostRatesAndOnlyWhenProcessing)
{
    ProbeProcessor p;
    p.runFrames (1);
    EXPECT_EQ (p.rate, 96000.0);

    p.setRateAndBufferSizeDetails (500.0, 64);
    p.prepareToPlay (500.0, 64);
    p.runFrames (1);
    EXPECT_EQ (p.rate, 96000.0);

    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    p.runFrames (1);
    EXPECT_EQ (p.rate, 48000.0);

    for (double invalid : { 999.0, 0.0, -44100.0, 10000000001.0, std::numeric_limits<double>::quiet_NaN() })
    {
        p.setRateAndBufferSizeDetails (invalid, 64);
        // Without this, no update would run, and rate would keep its old value whether or not the
        // invalid one had been adopted.
        p.parametersChanged = true;
        p.runFrames (1);
        EXPECT_EQ (p.rate, 48000.0) << invalid;
    }
}
