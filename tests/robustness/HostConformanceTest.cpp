// What a validator tries: every rate, block size and program, hostile inputs,
// random automation, state and program calls in awkward orders.
#include "HostileHost.h"

namespace
{
    // The last two rates are fractional, so rounding of times and lengths to frames is exercised
    // as well as the usual integer rates.
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 1234.5678, 123456.78 };
    // A block size function may return 0 only now and then: HostileHost advances by the frames
    // processed, so one that returned 0 for good would never finish. Cycling this table moves on
    // to 1 at the next block.
    const int blockSizes[] = { 0, 1, 64, 128, 256, 512, 1024 };
    const Signal signals[] = { Signal::noise, Signal::silence, Signal::fullScaleSquare, Signal::nonFinite, Signal::farOutside };

    // The flag has to be cleared first, because a selection made while it is set does not load its
    // values, which the state load test further down relies on.
    void selectProgram (VelmoraDelayAudioProcessor& p, int index)
    {
        p.parametersChanged = false;   // as after the audio thread has caught up
        p.setCurrentProgram (index);
    }
}

// Counters build up over all programs and signals of one rate and release mode, and are checked
// once at the end. The processor is not replaced between programs, so each one starts on whatever
// the previous program and signal left behind.
TEST (HostConformance, EveryRateBlockSizeProgramAndSignalGivesPlayableBoundedOutput)
{
    juce::Random sizes (5);
    for (double rate : rates)
    {
        for (bool releaseBetween : { false, true })
        {
            VelmoraDelayAudioProcessor processor;
            HostileHost host (processor);
            processor.setPlayConfigDetails (2, 2, rate, 1024);
            processor.prepareToPlay (rate, 1024);

            for (int program = 0; program < processor.getNumPrograms(); ++program)
            {
                selectProgram (processor, program);
                for (size_t s = 0; s < std::size (signals); ++s)
                {
                    // Parity alternates the two size sources: program 0 gives signals 0, 2 and 4
                    // random sizes and signals 1 and 3 the table, and program 1 swaps them, so two
                    // neighbouring programs cover each signal both ways.
                    const bool varying = ((size_t) program + s) % 2 == 0;
                    // The length is 30 ms plus a frame. At 48 kHz that is 1441 frames, which the
                    // table splits into 0, 1, 64, 128, 256, 512 and a last block cut to 480. At
                    // 1234.5678 Hz it is 38 frames: 0, 1 and 37.
                    host.process ((int) (rate * 0.03) + 1, signals[s], [&] (int block)
                    {
                        // Both sources stop at 1024, the block size the processor was prepared
                        // for.
                        return varying ? sizes.nextInt (1025) : blockSizes[(size_t) block % std::size (blockSizes)];
                    });
                }
                if (releaseBetween)
                {
                    processor.releaseResources();
                    processor.prepareToPlay (rate, 1024);
                }
            }

            // This check is needed beside the one on loudest: a NaN never raises loudest, because
            // std::max keeps its first argument when the comparison is false.
            EXPECT_EQ (host.unplayable, 0u) << rate << " Hz";
            EXPECT_LE (host.loudest, outputBound) << rate << " Hz";
            EXPECT_LE (host.loopPeak, loopBound) << rate << " Hz";
            EXPECT_EQ (host.allocations, 0u) << rate << " Hz";
            EXPECT_EQ (host.locks, 0u) << rate << " Hz";
        }
    }
}

TEST (HostConformance, RandomAutomationEvery32FramesStaysBounded)
{
    VelmoraDelayAudioProcessor processor;
    HostileHost host (processor);
    processor.setPlayConfigDetails (2, 2, 48000.0, 32);
    processor.prepareToPlay (48000.0, 32);
    juce::Random automation (9);
    const auto& parameters = processor.getParameters();

    host.process (48000 * 20, Signal::noise, [] (int) { return 32; }, [&] (int block)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (automation.nextFloat());   // choice indices without text included
        if (block % 7 == 0)
            processor.parametersChanged = true;                   // sometimes as the editor would
        // Of the 30000 blocks, 0 and 18000 switch to 96 kHz, 9000 and 27000 to 48 kHz. The
        // callback runs before the RealtimeGuard is created, so what prepareToPlay allocates is
        // not charged to processBlock.
        if (block % 9000 == 0)
        {
            processor.setRateAndBufferSizeDetails (block % 18000 == 0 ? 96000.0 : 48000.0, 32);
            processor.prepareToPlay (processor.getSampleRate(), 32);   // a rate change without a release
        }
    });

    EXPECT_EQ (host.unplayable, 0u);
    EXPECT_LE (host.loudest, outputBound);
    EXPECT_LE (host.loopPeak, loopBound);
    EXPECT_EQ (host.allocations, 0u);
    EXPECT_EQ (host.locks, 0u);
}

// These blocks go straight to processBlock because HostileHost always passes two channels.
TEST (HostConformance, ZeroLengthAndMissingChannelBlocksAreHarmless)
{
    VelmoraDelayAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    juce::AudioBuffer<float> none (0, 0);
    processor.processBlock (none, midi);
    juce::AudioBuffer<float> oneChannel (1, 64);   // fewer channels than the layout
    oneChannel.clear();
    processor.processBlock (oneChannel, midi);
    EXPECT_TRUE (playable (oneChannel.getSample (0, 63)));
}

//==============================================================================
TEST (HostConformance, SaveRandomiseRestoreGivesEveryParameterBack)
{
    VelmoraDelayAudioProcessor processor;
    juce::Random random (17);
    for (int round = 0; round < 20; ++round)
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        // Read back instead of remembering the random numbers, since a stepped parameter may snap
        // to a nearby value.
        std::vector<float> saved;
        for (auto* p : processor.getParameters())
            saved.push_back (p->getValue());

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // Moves the parameters away from the saved values; without this a restore that did nothing
        // would pass.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        processor.setStateInformation (block.getData(), (int) block.getSize());

        for (size_t i = 0; i < saved.size(); ++i)
            ASSERT_NEAR (processor.getParameters()[(int) i]->getValue(), saved[i], 0.00005f) << "round " << round;
    }
}

TEST (HostConformance, AProgramSelectedRightAfterAStateLoadKeepsTheRestoredValues)
{
    VelmoraDelayAudioProcessor processor;
    processor.mix->setValueNotifyingHost (0.9f);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // Cleared before the load, so that whatever keeps the program from overwriting mix has to come
    // from setStateInformation itself.
    processor.parametersChanged = false;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.setCurrentProgram (5);   // the host's usual follow-up
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.9f);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

TEST (HostConformance, StatesSavedEarlierStillLoad)
{
    const struct { const char* file; float mix, timeA; } saves[] = {
        { "default-state.bin", 0.3f, 0.1875f },
        { "program-12-state.bin", 1.0f, 0.196f },
        { "extra-attributes.bin", 0.3f, 0.1875f },
        { "program-text.bin", 1.0f, 0.196f },
    };
    for (const auto& s : saves)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (juce::File (juce::String (VELMORA_SAVED_STATES) + "/" + s.file).loadFileAsData (block)) << s.file;
        VelmoraDelayAudioProcessor processor;
        // 0.55 matches none of the expected mixes, so a load that is ignored cannot pass by
        // chance.
        processor.mix->setValueNotifyingHost (0.55f);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor.mix->get(), s.mix) << s.file;
        EXPECT_FLOAT_EQ (processor.timeA->get(), s.timeA) << s.file;
    }
}
