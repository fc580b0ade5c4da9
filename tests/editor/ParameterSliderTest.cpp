// The parameter-bound knob: range and snapping, mouse behaviour, and the gestures the
// host sees for a knob move.
#include "EditorTestHelpers.h"

using Mods = juce::ModifierKeys;

TEST_F (KnobFixture, RangesFollowTheParameterSteps)
{
    // For a choice, only the steps that have a text can be reached: `mode` puts ten steps at 0/9
    // to 9/9, so its fifth and last text sits at 4/9. Sixteen whole numbers leave 15 gaps, hence
    // 1/15. An interval of 0 means no snapping.
    struct Case { const char* id; double maximum, interval; };
    const Case cases[] {
        { "mode", 4.0 / 9.0, 1.0 / 9.0 },   // five texts of ten steps
        { "units", 0.6, 0.2 },             // four texts of six steps
        { "time_a", 1.0, 1.0 / 15.0 },     // whole numbers 1 to 16
        { "hp_freq", 1.0, 0.0 },           // continuous
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& k = knob (c.id);
        EXPECT_EQ (k.getMinimum(), 0.0);
        // The tolerance is tighter than float precision, so 4/9 rounded to a float on the way
        // would fail here.
        EXPECT_NEAR (k.getMaximum(), c.maximum, 1e-12);
        EXPECT_NEAR (k.getInterval(), c.interval, 1e-12);
    }
}

TEST_F (KnobFixture, DragSensitivityIsChosenByAltAtThePress)
{
    // `atPress` and `duringDrag` differ in some rows to show that the press alone decides. From
    // 0.2, 125 px adds 125/250 and gives 0.7; with Alt at the press, 250 px adds only 0.1 and
    // gives 0.3, even once Alt is released.
    struct Case { const char* name; float from, pixelsUp; Mods atPress, duringDrag; double expected; };
    const Case cases[] {
        { "full range in 250 px", 0.0f, 250.0f, {}, {}, 1.0 },
        { "half range", 0.2f, 125.0f, {}, {}, 0.7 },
        { "Alt: a tenth per 250 px", 0.2f, 250.0f, Mods::altModifier, Mods::altModifier, 0.3 },
        { "Alt pressed during the drag", 0.2f, 125.0f, {}, Mods::altModifier, 0.7 },
        { "Alt released during the drag", 0.2f, 250.0f, Mods::altModifier, {}, 0.3 },
        { "Ctrl does not switch to velocity mode", 0.2f, 125.0f, {}, Mods::ctrlModifier, 0.7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& k = knobAt ("mix", c.from);

        SyntheticMouse mouse (k);
        mouse.down (c.atPress);
        mouse.dragUp (c.pixelsUp, c.duringDrag);
        mouse.up();

        EXPECT_NEAR (k.getValue(), c.expected, 1e-6);
        // The knob can move without its parameter following, so both are checked.
        EXPECT_NEAR (parameterValue ("mix"), c.expected, 1e-6);
    }
}

TEST_F (KnobFixture, DoubleClickAndCtrlClickReturnToTheDefault)
{
    // Rows that reset start away from the default, so a click that does nothing fails. Stepped
    // time lands on the grid: 0.1875 * 15 = 2.8125, which rounds to 3, so 3/15.
    struct Case { const char* name; const char* id; float from; bool twoClicks; Mods held; double expected; };
    const Case cases[] {
        { "double-click", "mix", 0.9f, true, {}, 0.3 },
        { "Ctrl-click", "mix", 0.9f, false, Mods::ctrlModifier, 0.3 },
        { "double-click on a choice", "mode", 4.0f / 9.0f, true, {}, 2.0 / 9.0 },
        { "Ctrl-click on stepped time (default 0.1875 on the 1/15 grid)", "time_a", 1.0f, false, Mods::ctrlModifier, 3.0 / 15.0 },
        { "Ctrl+Shift-click is a plain click", "mix", 0.9f, false, Mods (Mods::ctrlModifier | Mods::shiftModifier), 0.9 },
        { "single click", "mix", 0.9f, false, {}, 0.9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& k = knobAt (c.id, c.from);

        SyntheticMouse mouse (k);
        // `held` reaches only the single click; a modifier in a two-click row would be ignored.
        if (c.twoClicks)
            mouse.doubleClick();
        else
            mouse.click (c.held);

        EXPECT_NEAR (k.getValue(), c.expected, 1e-6);
        EXPECT_NEAR (parameterValue (c.id), c.expected, 1e-6);
    }
}

TEST_F (KnobFixture, HostSeesEveryKnobEditInsideAGesture)
{
    struct Case { const char* name; void (*act) (SyntheticMouse&); };
    const Case cases[] {
        { "drag", [] (SyntheticMouse& m) { m.down(); m.dragUp (40.0f, {}); m.dragUp (80.0f, {}); m.up(); } },
        { "double-click", [] (SyntheticMouse& m) { m.doubleClick(); } },
        { "Ctrl-click", [] (SyntheticMouse& m) { m.click (Mods::ctrlModifier); } },
    };

    const int feedbackIndex = parameterById (processor, "feedback").getParameterIndex();
    const auto value = "value " + std::to_string (feedbackIndex);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& k = knobAt ("feedback", 0.05f);
        // Cleared after the knob is placed, so that only the gesture itself can satisfy the last
        // check.
        processor.parametersChanged = false;

        HostRecorder recorder;
        // Attached after the set-up, which keeps the starting value out of the recorded events.
        processor.addListener (&recorder);
        SyntheticMouse mouse (k);
        c.act (mouse);
        // The recorder dies with this pass of the loop while the processor lives on, so it must be
        // detached first.
        processor.removeListener (&recorder);

        EXPECT_EQ (bracketingFault (recorder.events, feedbackIndex), "") << joined (recorder.events);
        // The whole event text has to match, so `value` must follow the recorder's wording
        // exactly.
        EXPECT_NE (std::find (recorder.events.begin(), recorder.events.end(), value), recorder.events.end())
            << joined (recorder.events);
        EXPECT_TRUE (processor.parametersChanged);
    }
}
