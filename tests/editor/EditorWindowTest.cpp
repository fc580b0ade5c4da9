// The editor window: layout, the rendered picture, and values travelling between the
// parameters and the knobs.
#include "EditorTestHelpers.h"

namespace
{
    const juce::Colour background (0xff403c38), panel (0xff32302c), band (0xff000000);

    // The largest difference over the four channels, so one tolerance bounds each of them, alpha
    // included. The channels are 8-bit but promote to int, so a negative difference survives until
    // std::abs.
    int maxChannelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
    }

    // With the three channels equal, checking red against the inclusive limits covers all three.
    bool isGrey (juce::Colour c, int low, int high)
    {
        return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() >= low && c.getRed() <= high;
    }

    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on to its pixel checks.
    void savePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream continues at the end of an existing file, so without the delete a
        // second run would append its PNG to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST_F (EditorFixture, WindowIsFixedAtItsSizeWithKnobsOnTheGrid)
{
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_EQ (editor->getHeight(), 562);
    EXPECT_FALSE (editor->isResizable());

    struct Cell { const char* id; int x, y; };
    const Cell grid[] {
        { "input", 10, 66 },     { "stereo", 123, 66 },  { "hp_freq", 238, 66 },   { "lp_freq", 351, 66 },
        { "mix", 10, 185 },      { "feedback", 123, 185 }, { "eq_boost", 238, 185 }, { "eq_freq", 351, 185 },
        { "time_a", 10, 324 },   { "time_b", 123, 324 }, { "lfo_amnt", 238, 324 },  { "lfo_sped", 351, 324 },
        { "mode", 10, 443 },     { "units", 123, 443 },  { "chorus", 238, 443 },    { "comp", 351, 443 },
    };

    for (const auto& c : grid)
    {
        auto& k = knob (c.id);
        // Bounds are relative to the parent, so they are window coordinates only together with the
        // parent check below.
        EXPECT_EQ (k.getBounds(), juce::Rectangle<int> (c.x, c.y, 103, 103)) << c.id;
        EXPECT_EQ (k.getParentComponent(), editor.get()) << c.id;
    }
}

TEST_F (EditorFixture, SnapshotShowsPanelsBandArrowAndKnobs)
{
    // No message loop runs in this test, so the editor's timer does not fire by itself; the
    // explicit tick brings the parameter values into the knobs before the picture is taken.
    tick();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    savePng (image, juce::File (VELMORA_EDITOR_SNAPSHOT));

    // The flat areas are compared exactly, without a tolerance. Neighbouring probes pin an edge
    // from both sides: at x = 60, y = 294 and y = 304 are panel while y = 299 is background, so
    // the gap lies between them. The arrow is expected in the background colour on top of the
    // panel.
    struct Probe { const char* what; int x, y; juce::Colour expected; };
    const Probe flat[] {
        { "background, left margin", 4, 200, background },
        { "background, between the blocks", 232, 200, background },
        { "background, between the left panels", 60, 299, background },
        { "background, right margin", 459, 200, background },
        { "background, above the panels", 20, 40, background },
        { "background, below the panels", 232, 558, background },
        { "background, just under the band", 3, 28, background },
        { "upper left panel, left edge", 12, 170, panel },
        { "upper left panel, right edge", 224, 170, panel },
        { "upper left panel, top edge", 30, 46, panel },
        { "upper left panel, bottom edge", 60, 294, panel },
        { "lower left panel, top edge", 60, 304, panel },
        { "lower left panel, bottom edge", 60, 552, panel },
        { "right panel, left edge", 240, 170, panel },
        { "right panel, right edge", 452, 170, panel },
        { "right panel, top edge", 300, 46, panel },
        { "right panel, bottom edge", 300, 552, panel },
        { "black band, left end", 2, 13, band },
        { "black band, right end", 461, 13, band },
        { "black band, last row", 100, 26, band },
        { "arrow shaft", 346, 288, background },
        { "arrow head", 360, 273, background },
        { "beside the arrow", 356, 296, panel },
    };

    for (const auto& p : flat)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y << ": "
                                                            << image.getPixelAt (p.x, p.y).toDisplayString (true);

    // The input knob's body (its centre is 47.5 px below the knob's top) is a grey gradient.
    EXPECT_TRUE (isGrey (image.getPixelAt (61, 113), 0x70, 0xa0)) << image.getPixelAt (61, 113).toDisplayString (true);

    // On the arc radius at 15 % of the sweep, under the ring's translucent shadow: green on the
    // feedback knob, bare panel on the dry/wet knob, whose value is further along but which
    // has no colour stops.
    const juce::Colour ringShadow (0x50000000);
    // Both probes sit at the same offset (21, 53) inside their knobs, so they compare the same
    // point of the sweep. The shadow's alpha 0x50 leaves about 69 % of the colour beneath: green
    // (96, 176, 48) becomes roughly (66, 121, 33), the panel (50, 48, 44) roughly (34, 33, 30).
    // The arc gets the wider tolerance, the flat panel the narrow one.
    EXPECT_LE (maxChannelDistance (image.getPixelAt (144, 238), juce::Colour (0xff60b030).overlaidWith (ringShadow)), 8)
        << image.getPixelAt (144, 238).toDisplayString (true);
    EXPECT_LE (maxChannelDistance (image.getPixelAt (31, 238), panel.overlaidWith (ringShadow)), 2)
        << image.getPixelAt (31, 238).toDisplayString (true);

    // The title is drawn in the band.
    int lit = 0;
    // The band itself is black, with brightness 0, so a pixel above one half here belongs to the
    // text. A minimum count is used because the exact number depends on how the font is rendered.
    for (int y = 6; y < 22; ++y)
        for (int x = 7; x < 464; ++x)
            lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (lit, 100);
}

TEST_F (EditorFixture, TimeBIsHiddenWhileTapBFollowsTapA)
{
    struct Step { float mode; bool visible; const char* caption; };
    // The last step repeats the first, so hiding is also tested as a change from the visible state
    // and not just as the state the editor opened in.
    const Step steps[] {
        { 0.0f, false, "---" },
        { 1.0f / 9.0f, true, "Delay B" },
        { 4.0f / 9.0f, true, "Delay B" },
        { 0.0f, false, "---" },
    };

    auto& mode = parameterById (processor, "mode");
    const int timeB = parameterById (processor, "time_b").getParameterIndex();
    for (const auto& s : steps)
    {
        hostWrites (mode, s.mode);
        // Visibility and caption are checked after the timer callback, since a host write alone
        // only leaves a change for the editor to pick up.
        tick();
        EXPECT_EQ (knob ("time_b").isVisible(), s.visible) << "mode " << s.mode;
        EXPECT_EQ (editor->captionText (timeB), s.caption) << "mode " << s.mode;
    }
}

TEST_F (EditorFixture, HostChangeReachesItsKnobInOneTickWithoutEcho)
{
    struct Case { const char* id; float value; };
    const Case cases[] { { "mix", 0.83f }, { "units", 0.4f }, { "time_a", 0.6f }, { "mode", 1.0f / 9.0f } };

    // Settles the knobs on the opening values, so the ticks in the loop start from an editor that
    // is up to date.
    tick();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& k = knob (c.id);
        hostWrites (parameterById (processor, c.id), c.value);
        // The write only marks the knob as changed; copying the value is left to the tick, which
        // clears the mark again.
        EXPECT_TRUE (k.valueListener.changed);

        // Cleared after the host's write, so that if it is set later, the tick wrote back to the
        // processor.
        processor.parametersChanged = false;
        HostRecorder recorder;
        // Registered around the tick alone, so an event in the recorder comes from the editor and
        // not from the host's write. It must be removed before the recorder leaves scope, as the
        // processor keeps a pointer to it.
        processor.addListener (&recorder);
        tick();
        processor.removeListener (&recorder);

        EXPECT_NEAR (k.getValue(), c.value, 1e-6);
        EXPECT_FALSE (k.valueListener.changed);
        EXPECT_TRUE (recorder.events.empty());
        EXPECT_FALSE (processor.parametersChanged);
    }
}

TEST (EditorWindow, OpenedEditorShowsTheCurrentValuesOnItsOwnTimer)
{
    VelmoraDelayAudioProcessor processor;
    // Set before the editor exists and without telling listeners, so no knob can have been
    // notified: the editor has to fetch these values itself.
    for (auto* p : processor.getParameters())
        host (*p).setValue (0.4f);

    Editor editor (processor);
    const auto allShown = [&]
    {
        for (auto* p : processor.getParameters())
        {
            const auto& k = knobOf (*dynamic_cast<AudioParameterFloatTavrox*> (p));
            // A stepped knob may be off by half a step: with steps of 1/9, 0.4 shows as 4/9, which
            // is 0.044 away and within the allowed 0.056. With an interval of 0 only the 1e-6 for
            // rounding remains.
            if (std::abs (k.getValue() - 0.4) > k.getInterval() / 2.0 + 1e-6)   // 0.4 as a stepped knob shows it
                return false;
        }
        return true;
    };

    // Runs the real message loop instead of calling timerCallback(), so the test fails if the
    // editor does not start its timer. It leaves as soon as the values are shown and gives up
    // after about two seconds.
    for (int i = 0; i < 100 && ! allShown(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_TRUE (allShown());
}

TEST_F (EditorFixture, ProgramLoadRefreshesEveryKnobAndTimeB)
{
    struct Case { const char* program; bool timeBVisible; };
    const Case cases[] { { "Bass Echo 1", false }, { "Dub Reggae 1", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        int index = 0;
        while (processor.getProgramName (index) != c.program && index < processor.getNumPrograms())
            ++index;

        // What the program holds, read from a processor of its own.
        VelmoraDelayAudioProcessor reference;
        reference.parametersChanged = false;
        reference.setCurrentProgram (index);

        // Every knob starts half its range or more away from the program's value.
        const auto& params = processor.getParameters();
        // Both processors are of the same class, so equal indices mean the same parameter.
        const auto& expected = reference.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto& p = *dynamic_cast<AudioParameterFloatTavrox*> (params[i]);
            const auto end = (float) knobOf (p).getMaximum();
            // With a maximum of 1, a program value of 0.3 starts from 1 and one of 0.6 starts from
            // 0. The knob's own maximum is used because its range need not end at 1.
            hostWrites (p, expected[i]->getValue() < end / 2.0f ? end : 0.0f);
        }
        tick();
        // Confirms that the starting visibility is the opposite of the program's; otherwise the
        // final check could pass without the load having changed anything.
        ASSERT_NE (knob ("time_b").isVisible(), c.timeBVisible);

        processor.parametersChanged = false;   // the audio thread has taken over the writes
        processor.setCurrentProgram (index);
        tick();

        for (int i = 0; i < params.size(); ++i)
        {
            auto& p = *dynamic_cast<AudioParameterFloatTavrox*> (params[i]);
            auto& k = knobOf (p);
            // The parameter must hold the program's value before the knob is compared with it. The
            // knob may then differ by half a step, because it shows the nearest position it can
            // take.
            ASSERT_FLOAT_EQ (host (p).getValue(), expected[i]->getValue()) << p.paramID;
            EXPECT_NEAR (k.getValue(), host (p).getValue(), k.getInterval() / 2.0 + 1e-6) << p.paramID;
        }
        EXPECT_EQ (knob ("time_b").isVisible(), c.timeBVisible);
        EXPECT_EQ (editor->captionText (parameterById (processor, "time_b").getParameterIndex()),
                   c.timeBVisible ? "Delay B" : "---");
    }
}
