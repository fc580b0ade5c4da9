// The message thread and the audio thread at once, as hosts run them: parameter writes,
// state loads and editors coming and going while audio is processed. Built with
// ThreadSanitizer as well, where any unsynchronised access fails the run.
#include "HostileHost.h"
#include "tests/Sanitizers.h"
#include "editor/VelmoraDelayAudioProcessorEditor.h"

#include <atomic>
#include <thread>

namespace
{
   #if VELMORA_THREAD_SANITIZER
    // ThreadSanitizer slows every memory access down, so fewer rounds keep the run short.
    constexpr int rounds = 4;
   #else
    constexpr int rounds = 12;
   #endif

    /** Processes blocks on its own thread until stopped, counting anything unplayable. */
    class AudioThread
    {
    public:
        // The thread starts in the constructor body, when all members are already constructed, so
        // the lambda can use stop and the counters at once. The processor must be prepared before
        // this and outlive the object.
        explicit AudioThread (VelmoraDelayAudioProcessor& p) : processor (p)
        {
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                juce::Random random (3);
                while (! stop.load())
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 256; ++i)
                            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                    processor.processBlock (buffer, midi);
                    // A frame counts once, even when both of its channels are unplayable.
                    for (int i = 0; i < 256; ++i)
                        if (! playable (buffer.getSample (0, i)) || ! playable (buffer.getSample (1, i)))
                            unplayable.fetch_add (1);
                    blocks.fetch_add (1);
                }
            });
        }

        // Joining here ends the last processBlock before the processor goes away; the tests
        // declare the AudioThread after the processor, so it is destroyed first.
        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        // Waits for count more finished blocks from now, not for a total. A block already under
        // way counts as the first, so 4 means at least three that began after the call.
        void waitForBlocks (int count) const
        {
            const auto target = blocks.load() + count;
            while (blocks.load() < target)
                std::this_thread::yield();
        }

        std::atomic<int> unplayable { 0 };

    private:
        VelmoraDelayAudioProcessor& processor;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    // The block size equals the length of AudioThread's buffer, and this must run before an
    // AudioThread is created.
    void prepare (VelmoraDelayAudioProcessor& p)
    {
        p.setPlayConfigDetails (2, 2, 48000.0, 256);
        p.prepareToPlay (48000.0, 256);
    }

    // Runs the message loop on the calling thread, so timers and asynchronous updates of an open
    // editor are delivered while the test waits.
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

TEST (Threads, EditorKnobsAndHostAutomationWhileAudioRuns)
{
    VelmoraDelayAudioProcessor processor;
    prepare (processor);
    AudioThread audio (processor);
    juce::Random random (8);

    for (int round = 0; round < rounds; ++round)
    {
        auto editor = std::make_unique<VelmoraDelayAudioProcessorEditor> (processor);
        for (int step = 0; step < 20; ++step)
        {
            // The host's automation, then a knob turned by the user.
            processor.getParameters()[random.nextInt (16)]->setValueNotifyingHost (random.nextFloat());
            // Only parameters with a slider attached are turned. The synchronous notification runs
            // the slider's listeners before setValue returns, so their work overlaps the audio
            // thread within this step.
            auto* knob = processor.getParameters()[random.nextInt (16)];
            if (auto* slider = dynamic_cast<AudioParameterFloatTavrox*> (knob)->attachedSlider)
                slider->setValue (random.nextFloat() * slider->getMaximum(), juce::sendNotificationSync);
            pumpMessages (5);
        }
        // Guarantees that audio was processed while this editor existed, even if the audio thread
        // got little time during the steps.
        audio.waitForBlocks (4);
        editor.reset();
    }
    EXPECT_EQ (audio.unplayable.load(), 0);
}

TEST (Threads, StateLoadsFromAnotherThreadWhileEditorsOpen)
{
    VelmoraDelayAudioProcessor processor;
    prepare (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> stop { false };
    // The state is saved before this thread starts and not written afterwards, so the loads
    // contend for the processor and not for the block of memory.
    std::thread loader ([&]
    {
        while (! stop.load())
            processor.setStateInformation (state.getData(), (int) state.getSize());
    });

    for (int round = 0; round < rounds; ++round)
    {
        auto editor = std::make_unique<VelmoraDelayAudioProcessorEditor> (processor);
        pumpMessages (40);
        // An EXPECT lets the loop go on to the join below. An early return would destroy a running
        // std::thread, which terminates the process.
        EXPECT_EQ (editor->getWidth(), 464);
    }
    stop = true;
    loader.join();
}

TEST (Threads, EditorsBeforePreparingWithNoRateAndWhileAudioRuns)
{
    VelmoraDelayAudioProcessor processor;
    // The first loop is meant for a processor that has no rate yet, so the test stops here if that
    // does not hold.
    ASSERT_EQ (processor.getSampleRate(), 0.0);
    for (int round = 0; round < rounds; ++round)   // before prepareToPlay, rate 0
    {
        VelmoraDelayAudioProcessorEditor editor (processor);
        pumpMessages (35);
    }

    prepare (processor);
    AudioThread audio (processor);
    for (int round = 0; round < rounds; ++round)
    {
        // Goes through createEditor, as a host does; the caller owns the returned editor, and the
        // pointer deletes it at the end of each round.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        pumpMessages (35);
        processor.parametersChanged = false;
        // With 12 rounds this selects programs 0 to 11, and 0 to 3 under ThreadSanitizer.
        processor.setCurrentProgram (round % 15);   // program loads with the editor up
        pumpMessages (35);
    }
    audio.waitForBlocks (4);
    EXPECT_EQ (audio.unplayable.load(), 0);
}
