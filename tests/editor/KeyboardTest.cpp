// Keyboard and screen readers: what a screen reader reads from each knob, the order Tab
// takes, the focus ring, and the keys that move a knob as a host-visible gesture.
#include "EditorTestHelpers.h"

namespace
{
    using Mods = juce::ModifierKeys;

    /** The editor in a window, inside a component as a plug-in wrapper holds it: focus and
        the accessibility handlers need a window. Tap B is independent, so that all sixteen
        knobs show. */
    struct WindowFixture : KnobFixture
    {
        // As a member of the derived fixture this goes before the base's editor does; a
        // juce::Component lets go of its children without deleting them, so the editor is still
        // freed once, by its unique_ptr.
        juce::Component wrapper;

        void SetUp() override
        {
            // knobAt also runs the editor's timer callback, so the editor has already followed the
            // new mode when the window opens.
            knobAt ("mode", 1.0f / 9.0f);
            wrapper.setSize (editor->getWidth(), editor->getHeight());
            wrapper.addAndMakeVisible (*editor);
            wrapper.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            wrapper.setVisible (true);
            // press() and clickAt() use the peer unchecked; a fatal failure in SetUp keeps the
            // test body from running at all.
            ASSERT_NE (wrapper.getPeer(), nullptr);
        }

        // Going through the peer lets JUCE route the key to whichever component has the focus and
        // move the focus on Tab, which calling keyPressed() on a knob would not do.
        void press (int key, Mods mods = {}) { wrapper.getPeer()->handleKeyPress (juce::KeyPress (key, mods, 0)); }

        /** A left click through the window, the way the windowing system delivers it. */
        void clickAt (juce::Point<float> at)
        {
            // Positions are relative to the window. The editor sits at the wrapper's origin, so
            // editor coordinates can be passed unchanged.
            auto* peer = wrapper.getPeer();
            const auto source = juce::MouseInputSource::InputSourceType::mouse;
            const auto now = juce::Time::getMillisecondCounter();
            peer->handleMouseEvent (source, at, Mods::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, now);
            // The same position with no button held is the release, one millisecond after the
            // press.
            peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, now + 1);
            // The modifier state is global to the process, so it is cleared here lest a later
            // event or test see a button still down.
            juce::ModifierKeys::currentModifiers = {};
        }

        // Null when nothing has the focus or something other than a knob does, such as the editor
        // itself; idOf() turns that into "none".
        static ParameterSlider* focusedKnob() { return dynamic_cast<ParameterSlider*> (juce::Component::getCurrentlyFocusedComponent()); }

        static std::string idOf (const ParameterSlider* k) { return k != nullptr ? utf8 (k->getParameter()->paramID) : "none"; }
    };
}

TEST_F (WindowFixture, ScreenReaderReadsEachKnobsNameAndText)
{
    struct Case { const char* id; float value; const char* title; const char* text; };
    // Values are normalised and the text must match exactly, trailing space included. For time_a
    // the range has fifteen steps: 0.4 is step 6 counted from zero, and it reads as 7 because the
    // first step reads as 1.
    const Case cases[] {
        { "input", 0.6072f, "Delay gain", "-3.0 dB" },
        { "input", 0.0f, "Delay gain", "OFF" },
        { "mix", 0.5f, "Dry/wet", "50 %" },
        { "mode", 3.0f / 9.0f, "Delay mode", "Stereo rev." },
        { "units", 0.2f, "Units", "16ths/10" },
        { "time_a", 0.4f, "Delay A", "7 " },
        { "lp_freq", 0.25f, "Lowpass freq.", "632 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        knobAt (c.id, c.value);
        auto* handler = knob (c.id).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ (utf8 (handler->getTitle()), c.title);
        EXPECT_EQ (utf8 (handler->getValueInterface()->getCurrentValueAsString()), c.text);
    }

    // A screen reader walks the knobs in table order and finds nothing else in the window.
    std::vector<juce::Component*> expected, found;
    // Components are compared by address and in order, so a missing, extra or misplaced child
    // fails. A hidden knob would be missing from the children, hence the independent tap B.
    for (auto* p : processor.getParameters())
        expected.push_back (dynamic_cast<AudioParameterFloatTavrox*> (p)->attachedSlider);
    for (auto* child : editor->getAccessibilityHandler()->getChildren())
        found.push_back (&child->getComponent());
    EXPECT_EQ (found, expected);
    EXPECT_EQ (utf8 (editor->getAccessibilityHandler()->getTitle()), "Tavrox's Velmora Delay");
}

TEST_F (WindowFixture, TabAndShiftTabWalkTheKnobsInTableOrder)
{
    std::vector<std::string> table;
    for (auto* p : processor.getParameters())
        table.push_back (utf8 (dynamic_cast<AudioParameterFloatTavrox*> (p)->paramID));

    // Records the focus after each press, so the starting knob is not listed unless the walk comes
    // back to it.
    const auto walk = [&] (Mods mods, size_t steps)
    {
        std::vector<std::string> visited;
        for (size_t i = 0; i < steps; ++i)
        {
            press (juce::KeyPress::tabKey, mods);
            visited.push_back (idOf (focusedKnob()));
        }
        return visited;
    };

    // Round from the last knob to the last knob again, either way.
    knob ("comp").grabKeyboardFocus();
    EXPECT_EQ (walk ({}, table.size()), table);

    // The walk above ended on the last knob, so this one starts there. With a table of a, b, c the
    // backward visits are b, a, c: the reversed table without its first entry, then the last knob
    // again.
    std::vector<std::string> backwards (table.rbegin() + 1, table.rend());
    backwards.push_back (table.back());
    EXPECT_EQ (walk (Mods::shiftModifier, table.size()), backwards);

    // From the window itself (its background clicked), Tab enters at either end.
    for (const auto& [mods, first] : { std::pair<Mods, const char*> { {}, "input" }, { Mods::shiftModifier, "comp" } })
    {
        editor->grabKeyboardFocus();
        press (juce::KeyPress::tabKey, mods);
        EXPECT_EQ (idOf (focusedKnob()), first);
    }

    // While tap B follows tap A its knob is hidden, and Tab passes it by.
    knobAt ("mode", 0.0f);
    // A single step is enough: it must land on mode, without stopping at the hidden knob in
    // between.
    knob ("time_a").grabKeyboardFocus();
    EXPECT_EQ (walk ({}, 1), std::vector<std::string> { "mode" });
}

TEST_F (WindowFixture, FocusRingMarksTheKnobTheKeysGoToOnlyAfterKeyboardUse)
{
    // The ring's top, over the knob's centre (47.5 px below the knob's top, R = 33.2).
    const juce::Point<int> ringTop (51, (int) (47.5 - TavroxLookAndFeel::focusRingRadius * 33.2));
    // Draws the knob afresh and looks at one pixel, which must have exactly the ring's colour. The
    // row is truncated to a whole pixel: a radius factor of 1 would give 47.5 - 33.2 = 14.3, so
    // row 14.
    const auto ringDrawn = [&] (ParameterSlider& k)
    {
        return k.createComponentSnapshot (k.getLocalBounds()).getPixelAt (ringTop.x, ringTop.y)
            == juce::Colour (TavroxLookAndFeel::focusRingColour);
    };

    auto& mix = knob ("mix");
    auto& feedback = knob ("feedback");
    EXPECT_FALSE (ringDrawn (mix));

    clickAt (mix.getBounds().getCentre().toFloat());
    EXPECT_EQ (focusedKnob(), &mix);
    // The focus and the ring are separate states: the click gives the knob the first without the
    // second.
    EXPECT_FALSE (mix.showsFocusRing());
    EXPECT_FALSE (ringDrawn (mix));

    press (juce::KeyPress::upKey);   // keys after a click bring the ring
    EXPECT_TRUE (ringDrawn (mix));

    press (juce::KeyPress::tabKey);
    EXPECT_EQ (focusedKnob(), &feedback);
    EXPECT_FALSE (ringDrawn (mix));
    EXPECT_TRUE (ringDrawn (feedback));

    // A click on the background takes the keys away from the knobs, ring and all.
    clickAt ({ 232.0f, 200.0f });
    // The argument false asks about the editor alone; with true, a focused knob inside it would
    // count as well.
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_FALSE (ringDrawn (feedback));
    const float before = parameterValue ("feedback");
    press (juce::KeyPress::upKey);
    EXPECT_EQ (parameterValue ("feedback"), before);
}

TEST_F (KnobFixture, KeysMoveTheKnobAndItsParameter)
{
    const auto shift = Mods::shiftModifier;
    // The expected value is normalised, and used is what keyPressed() must return: false leaves
    // the key for others to handle.
    struct Case { const char* name; const char* id; float from; int key; Mods mods; double expected; bool used; };
    // Choices move by ninths, yet the mode's End stops at 4/9, its fifth position, and not at 1.
    // For time_a one step is a fifteenth, so 0.2, which is 3/15, goes down to 2/15.
    const Case cases[] {
        { "up: a hundredth", "mix", 0.5f, juce::KeyPress::upKey, {}, 0.51, true },
        { "right: the same", "mix", 0.5f, juce::KeyPress::rightKey, {}, 0.51, true },
        { "down", "mix", 0.5f, juce::KeyPress::downKey, {}, 0.49, true },
        { "left", "mix", 0.5f, juce::KeyPress::leftKey, {}, 0.49, true },
        { "Shift: a thousandth", "mix", 0.5f, juce::KeyPress::upKey, shift, 0.501, true },
        { "Shift+down", "mix", 0.5f, juce::KeyPress::downKey, shift, 0.499, true },
        { "up at the end stays", "mix", 1.0f, juce::KeyPress::upKey, {}, 1.0, true },
        { "down at the start stays", "mix", 0.0f, juce::KeyPress::downKey, {}, 0.0, true },
        { "Home", "mix", 0.5f, juce::KeyPress::homeKey, {}, 0.0, true },
        { "End", "mix", 0.5f, juce::KeyPress::endKey, {}, 1.0, true },
        { "Delete: the default", "mix", 0.9f, juce::KeyPress::deleteKey, {}, 0.3, true },
        { "Backspace: the default", "mix", 0.9f, juce::KeyPress::backspaceKey, {}, 0.3, true },
        { "a choice: one at a time", "mode", 1.0f / 9.0f, juce::KeyPress::upKey, {}, 2.0 / 9.0, true },
        { "a choice with Shift: still one", "mode", 1.0f / 9.0f, juce::KeyPress::upKey, shift, 2.0 / 9.0, true },
        { "a choice's End is its last text", "mode", 0.0f, juce::KeyPress::endKey, {}, 4.0 / 9.0, true },
        { "a choice's default", "mode", 0.0f, juce::KeyPress::deleteKey, {}, 2.0 / 9.0, true },
        { "whole sixteenths: one", "time_a", 0.2f, juce::KeyPress::downKey, {}, 2.0 / 15.0, true },
        { "Ctrl is the host's", "mix", 0.5f, juce::KeyPress::upKey, Mods::ctrlModifier, 0.5, false },
        { "Alt is the host's", "mix", 0.5f, juce::KeyPress::upKey, Mods::altModifier, 0.5, false },
        { "Tab moves the focus", "mix", 0.5f, juce::KeyPress::tabKey, {}, 0.5, false },
        { "a letter", "mix", 0.5f, 'a', {}, 0.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& k = knobAt (c.id, c.from);
        EXPECT_EQ (k.keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.used);
        EXPECT_NEAR (k.getValue(), c.expected, 1e-6);
        // The knob and the parameter are checked separately, since a knob could move without its
        // parameter following. The tolerance covers the parameter's float precision.
        EXPECT_NEAR (parameterValue (c.id), c.expected, 1e-6);
    }
}

TEST_F (WindowFixture, HostSeesEveryKeyAndScreenReaderChangeInsideAGesture)
{
    const int index = parameterById (processor, "feedback").getParameterIndex();
    const auto value = "value " + std::to_string (index);

    // The action is a plain function pointer, so the lambdas below can capture nothing and receive
    // the knob as their argument.
    struct Case { const char* name; float from; void (*act) (ParameterSlider&); bool changes; };
    const Case cases[] {
        { "arrow", 0.5f, [] (ParameterSlider& k) { k.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, true },
        { "End", 0.5f, [] (ParameterSlider& k) { k.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, true },
        { "Delete", 0.9f, [] (ParameterSlider& k) { k.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); }, true },
        { "screen reader sets a value", 0.5f,
          [] (ParameterSlider& k) { k.getAccessibilityHandler()->getValueInterface()->setValue (0.7); }, true },
        { "End at the end", 1.0f, [] (ParameterSlider& k) { k.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& k = knobAt ("feedback", c.from);
        // Cleared after knobAt, whose own write must not count as a change made by the action.
        processor.parametersChanged = false;

        HostRecorder recorder;
        // Listening starts after knobAt for the same reason, and must end before the recorder goes
        // out of scope because the processor keeps only a pointer to it.
        processor.addListener (&recorder);
        c.act (k);
        processor.removeListener (&recorder);

        EXPECT_EQ (bracketingFault (recorder.events, index), "") << joined (recorder.events);
        const bool valueSent = std::find (recorder.events.begin(), recorder.events.end(), value) != recorder.events.end();
        EXPECT_EQ (valueSent, c.changes) << joined (recorder.events);
        // bracketingFault accepts a begin followed directly by an end, so a gesture without a
        // value needs this check: End at 1.0 must send the host nothing.
        EXPECT_EQ (recorder.events.empty(), ! c.changes) << joined (recorder.events);   // no empty gesture
        EXPECT_EQ ((bool) processor.parametersChanged, c.changes);
    }
}
