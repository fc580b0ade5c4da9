// The audio path allocates nothing and takes no lock.
#include "EngineHarness.h"
#include "tests/Sanitizers.h"
#include "RealtimeGuard.h"

#include <mutex>

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    void setAll (VelmoraDelayAudioProcessor& p, const Settings& values)
    {
        for (const auto& [id, v] : values)
            parameterById (p, id).setValueNotifyingHost (v);
        // Raised even for an empty list, so the first round also makes the processor take over its
        // parameters.
        p.parametersChanged = true;
    }
}

TEST (RealtimeSafety, ProcessingAllocatesNothingAndTakesNoLock)
{
    VelmoraDelayAudioProcessor processor;
    EngineHarness::PlayHead playHead;
    playHead.numerator = 3;
    processor.setPlayHead (&playHead);
    prepareLikeAHost (processor);

    // The buffer is not refilled between blocks, so each call works on what the previous one left
    // in it.
    auto buffer = stereoBuffer (512, 0.5f, -0.25f);
    juce::MidiBuffer midi;

    // Default settings, then every colouring stage at once with filters gliding,
    // then every unit and mode, with and without a play-head.
    const std::vector<Settings> settings = {
        {},
        { { "chorus", 1.0f }, { "comp", 0.8f }, { "lfo_amnt", 1.0f }, { "eq_boost", 1.0f },
          { "hp_freq", 0.7f }, { "lp_freq", 0.1f }, { "feedback", 1.0f } },
        { { "units", 0.2f }, { "mode", 0.0f } }, { { "units", 0.4f }, { "mode", 1.0f / 9.0f } },
        { { "units", 0.6f }, { "mode", 3.0f / 9.0f } }, { { "units", 1.0f }, { "mode", 1.0f } },
    };

    // The rounds build on each other, because setAll changes just the ids it is given. The unit
    // and mode rounds therefore still run with chorus at 1 and feedback at 1 from the second
    // round.
    for (const auto& s : settings)
    {
        setAll (processor, s);
        processor.processBlock (buffer, midi);   // warm-up outside the guard

        // Created anew in each round, so the counts start at zero and leave out the parameter
        // changes and the first block.
        RealtimeGuard guard;
        for (int block = 0; block < 20; ++block)
            processor.processBlock (buffer, midi);
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }

    // Without a play-head the processor gets no tempo or position from the host, and that path has
    // to meet the same rule.
    processor.setPlayHead (nullptr);
    RealtimeGuard guard;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

// Checks the hooks themselves. If they were not in effect, the zeros expected above would prove
// nothing.
TEST (RealtimeSafety, TheGuardSeesAllocationsAndLocks)
{
    // The volatile pointers keep the optimiser from removing allocations whose results are
    // otherwise unused.
    static int* volatile sink = nullptr;
    static void* volatile block = nullptr;
    std::mutex mutex;
    RealtimeGuard guard;
    sink = new int (3);
    delete sink;
    block = std::malloc (16);
    std::free (block);
    { std::lock_guard<std::mutex> lock (mutex); }
    // Under a sanitizer operator new alone is counted and the direct malloc goes unseen, hence at
    // least one.
    EXPECT_GE (guard.allocations(), 1u);
   #if ! VELMORA_THREAD_SANITIZER && ! VELMORA_ADDRESS_SANITIZER
    EXPECT_EQ (guard.allocations(), 2u);   // operator new and malloc, each seen once
    EXPECT_EQ (guard.locks(), 1u);
   #endif
}
