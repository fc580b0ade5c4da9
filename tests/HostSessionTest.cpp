// What a DAW session does to the plug-in: automation between blocks, resets before
// renders, program selections at any moment and from any thread.
#include "EngineHarness.h"
#include "RealtimeGuard.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
    // The seed fixes the whole sequence, so the same seed and length give the same frames again.
    // Samples run from -0.5 up to, but not including, 0.5.
    std::vector<juce::StereoSample> noise (int frames, int seed)
    {
        // Draw order matters for repeatability: the braces below evaluate left before right.
        juce::Random random (seed);
        std::vector<juce::StereoSample> out ((size_t) frames);
        for (auto& frame : out)
            frame = { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };
        return out;
    }

    std::vector<juce::StereoSample> render (EngineHarness& h, const std::vector<juce::StereoSample>& input)
    {
        return h.run ((int) input.size(), [&] (int i) { return input[(size_t) i]; });
    }

    // The size check comes first so that memcmp cannot read past the shorter vector. Comparing
    // bytes is stricter than ==: 0.0 and -0.0 count as different.
    bool bitIdentical (const std::vector<juce::StereoSample>& a, const std::vector<juce::StereoSample>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (juce::StereoSample)) == 0;
    }

    // Returns silently when the time runs out, so the caller has to check its condition again. The
    // condition is tested before each 10 ms slice: if it already holds, nothing is dispatched, and
    // the default limit allows 200 slices.
    void pumpMessagesUntil (const std::function<bool()>& done, int milliseconds = 2000)
    {
        for (int waited = 0; ! done() && waited < milliseconds; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

//==============================================================================
TEST (HostAutomation, AValueSetBetweenBlocksIsHeardFromTheFirstFrameOfTheNext)
{
    EngineHarness h;
    h.settle();
    // A flag still raised here would force an update in the next block by itself, and the checks
    // below would prove nothing about the parameter calls.
    ASSERT_FALSE (h.processor.parametersChanged);

    // Echoes of a 0.5 input return only after a quarter bar, so the output is the dry
    // part alone: 0.5·sqrt(1 − mix).
    auto& mix = host (*h.processor.mix);
    // Full mix leaves 0.5 · sqrt(1 − 1) = 0. Looking at frame 0 also rules out a glide towards the
    // new value.
    mix.setValueNotifyingHost (1.0f);
    EXPECT_EQ (h.run (512, 0.5f, 0.5f)[0].left, 0.0f);

    // setValueNotifyingHost() informs listeners after setting the value; this call leaves that
    // step out, yet the next block must still pick the change up. No mix leaves the full 0.5.
    mix.setValue (0.0f);   // the plain call some wrappers make for host automation
    EXPECT_EQ (h.run (512, 0.5f, 0.5f)[0].left, 0.5f);
}

TEST (HostAutomation, FromAnotherThreadKeepsTheRealTimeRules)
{
    EngineHarness h;
    h.settle();
    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        // nextInt (16) gives 0 to 15, so the processor needs at least 16 parameters: JUCE's array
        // returns a null pointer for an index out of range.
        juce::Random random (7);
        auto& parameters = h.processor.getParameters();
        while (! stop)
            parameters[random.nextInt (16)]->setValueNotifyingHost (random.nextFloat());
    });

    // Built before the guards exist, so these allocations are not counted. Processing is in place
    // and the buffer is not refilled, so each later block takes the previous output as its input.
    auto buffer = stereoBuffer (256, 0.25f, -0.25f);
    juce::MidiBuffer midi;
    size_t allocations = 0, locks = 0;
    for (int block = 0; block < 400; ++block)
    {
        RealtimeGuard guard;
        h.processor.processBlock (buffer, midi);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    // Raised only after the last block, so edits can arrive during the whole measurement. The join
    // must follow, because the thread holds references to h and stop.
    stop = true;
    automation.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

//==============================================================================
// Render, play something else, reset, render again: the same input gives the same
// output, bit for bit, for every program.
TEST (HostReset, RendersRepeatBitForBitForEveryProgram)
{
    const auto input = noise (48000, 1);
    const auto other = noise (30000, 2);

    for (double rate : { 44100.0, 96000.0 })
    {
        // One harness serves every program at this rate, so a first render must also be
        // independent of what the previous program left behind.
        EngineHarness h (rate);
        for (int program = 0; program < h.processor.getNumPrograms(); ++program)
        {
            h.processor.setCurrentProgram (program);
            h.processor.reset();
            const auto first = render (h, input);

            render (h, other);   // echoes, phases and glides move on
            // Adding 7 modulo 15 always selects a different program; 10 gives 2, for example.
            h.processor.setCurrentProgram ((program + 7) % 15);
            render (h, other);
            h.processor.setCurrentProgram (program);

            // Odd programs compare a render after reset() with one after a new prepare, so both
            // routes must lead to the same starting state.
            if (program % 2 == 0)
                h.processor.reset();
            else
                prepareLikeAHost (h.processor, rate, 512);   // VST2 hosts suspend and resume instead
            const auto second = render (h, input);

            EXPECT_TRUE (bitIdentical (first, second)) << h.processor.getProgramName (program) << " at " << rate;
        }
    }
}

TEST (HostReset, SilencesTheEchoesButProgramChangesKeepThem)
{
    EngineHarness h;
    h.settle();
    h.click (100, 1.0f, 1.0f);

    h.processor.setCurrentProgram (12);   // "Signal Delay 1 Beat": echoes after 24000 frames
    // The 100 frames run by click() already count towards the delay, so the echo due after 24000
    // frames appears at index 23900 here.
    const auto kept = h.run (30000);
    EXPECT_GT (std::abs (kept[24000 - 100].left), 0.1f);

    h.click (100, 1.0f, 1.0f);
    h.processor.reset();
    // 30000 frames reach past the point where the second click's echo would return. ASSERT stops
    // at the first non-zero frame instead of reporting each one.
    for (const auto& frame : h.run (30000))
        ASSERT_EQ (frame.left, 0.0f);
}

//==============================================================================
TEST (HostPrograms, ASelectionOnARealTimeThreadAllocatesNothingAndLoadsOnTheMessageThread)
{
    EngineHarness h;
    h.settle();

    bool realTime = false;
    // Starting at 1 makes the checks fail if the measurement never ran. Plain variables suffice
    // because they are read only after join().
    size_t allocations = 1, locks = 1;
    std::thread audio ([&]
    {
        sched_param priority {};
        priority.sched_priority = sched_get_priority_min (SCHED_FIFO);
        // Zero means success. A system that refuses the policy leaves an ordinary thread, which
        // cannot show the real-time behaviour, so the test is skipped.
        realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
        if (! realTime)
            return;
        RealtimeGuard guard;
        h.processor.setCurrentProgram (9);
        allocations = guard.allocations();
        locks = guard.locks();
    });
    audio.join();
    if (! realTime)
        GTEST_SKIP() << "this machine does not allow real-time threads";

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    // The new number is reported at once, before the message loop has run and loaded the
    // parameters.
    EXPECT_EQ (h.processor.getCurrentProgram(), 9);
    pumpMessagesUntil ([&] { return h.processor.lfoAmount->get() == 1.0f; });
    EXPECT_FLOAT_EQ (h.processor.lfoAmount->get(), 1.0f);   // "Howling Monster"
    EXPECT_FLOAT_EQ (h.processor.comp->get(), 0.6f);
    EXPECT_EQ (h.processor.getCurrentProgram(), 9);

    // Elsewhere, on a host's worker thread or in an offline render, it loads at once.
    std::thread worker ([&] { h.processor.setCurrentProgram (3); });
    // No messages are pumped between this join and the check, so the load must have finished
    // inside the call.
    worker.join();
    EXPECT_FLOAT_EQ (h.processor.hpFreq->get(), 1.0f);   // "Bright Slap-back"
}

TEST (HostPrograms, LoadsTellTheHostWithoutRecordingAutomation)
{
    // Edits and gestures are what a host would record as automation; a load may produce only
    // refreshes.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.parameterInfoChanged)
                ++refreshes;
        }
        int edits = 0, gestures = 0, refreshes = 0;
    } listener;

    VelmoraDelayAudioProcessor processor;
    processor.addListener (&listener);
    processor.setCurrentProgram (4);
    // One refresh covers the whole program, not one per parameter.
    EXPECT_EQ (listener.refreshes, 1);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // The total is now 2: restoring a state adds one refresh, even though it puts back the values
    // just saved.
    EXPECT_EQ (listener.refreshes, 2);
    EXPECT_EQ (listener.edits, 0);
    EXPECT_EQ (listener.gestures, 0);
    processor.removeListener (&listener);
}
