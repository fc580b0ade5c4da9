// Editors coming and going while the parameters keep changing: no knob may be reached
// after it is gone (run under AddressSanitizer in the sanitizer build).
#include "EditorTestHelpers.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    bool noKnobAttached (VelmoraDelayAudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
            if (dynamic_cast<AudioParameterFloatTavrox*> (p)->attachedSlider != nullptr)
                return false;
        return true;
    }

    void hostWritesAll (VelmoraDelayAudioProcessor& processor, float value)
    {
        for (auto* p : processor.getParameters())
            hostWrites (*dynamic_cast<AudioParameterFloatTavrox*> (p), value);
    }
}

TEST (EditorLifetime, OpenedAndClosedManyTimesWithChangesInBetween)
{
    VelmoraDelayAudioProcessor processor;
    auto* mm = juce::MessageManager::getInstance();

    // Host automation keeps writing from its own thread the whole time.
    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        auto& mix = parameterById (processor, "mix");
        auto& mode = parameterById (processor, "mode");
        for (int i = 0; ! stop; ++i)
        {
            hostWrites (mix, (float) (i % 100) / 100.0f);
            hostWrites (mode, (float) (i % 5) / 9.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<Editor*> (editor.get()), nullptr);

        hostWritesAll (processor, (float) (round % 7) / 7.0f);
        mm->runDispatchLoopUntil (40);   // the editor's timer runs and copies the values
        if (round % 3 == 0)
        {
            processor.parametersChanged = false;
            processor.setCurrentProgram (round % processor.getNumPrograms());
            mm->runDispatchLoopUntil (40);
        }

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_TRUE (noKnobAttached (processor));

        hostWritesAll (processor, 0.5f);   // reaches no knob any more
        mm->runDispatchLoopUntil (5);
    }

    stop = true;
    automation.join();
}

TEST (EditorLifetime, TwoEditorsClosedInEitherOrderLeaveNoDanglingKnob)
{
    for (const bool newerClosesFirst : { true, false })
    {
        SCOPED_TRACE (newerClosesFirst ? "newer editor closes first" : "older editor closes first");
        VelmoraDelayAudioProcessor processor;
        auto older = std::make_unique<Editor> (processor);
        auto newer = std::make_unique<Editor> (processor);
        auto& mix = parameterById (processor, "mix");

        auto& closing = newerClosesFirst ? newer : older;
        auto& staying = newerClosesFirst ? older : newer;
        closing.reset();

        // The last binding wins: the newer editor's knob, or none once that editor is gone.
        EXPECT_EQ (mix.attachedSlider == nullptr, newerClosesFirst);

        hostWrites (mix, 0.77f);
        staying->timerCallback();
        if (! newerClosesFirst)
        {
            EXPECT_NEAR (knobOf (mix).getValue(), 0.77, 1e-6);
        }

        staying.reset();
        EXPECT_TRUE (noKnobAttached (processor));
        hostWrites (mix, 0.1f);
    }
}
