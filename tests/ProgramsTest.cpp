// Program selection rules and the factory programs.
#include "EngineHarness.h"
#include "MinimalProcessor.h"

namespace
{
    /** A minimal processor of the framework with two parameters and the programs a test gives it. */
    class TwoParameterProcessor : public MinimalProcessor
    {
    public:
        // The starting values 0.1 and 0.2 differ, and both are what a test reads back when nothing
        // has loaded. The pointers kept in a and b give the tests direct access; this class never
        // deletes them.
        TwoParameterProcessor()
        {
            addParameter (a = new AudioParameterFloatTavrox ("a", "A", 0.0f, 1.0f, 0.1f, 0, ""));
            addParameter (b = new AudioParameterFloatTavrox ("b", "B", 0.0f, 1.0f, 0.2f, 0, ""));
        }

        // Nothing is derived from the parameters and processSample passes the audio through, so
        // what the tests observe comes from program and state handling alone.
        void updateParameters() override {}
        juce::StereoSample processSample (juce::StereoSample in) override { return in; }

        /** Selects as a host would once the audio side has taken the last change. */
        void select (int index)
        {
            // Both flags go down before the call. A raised stateLoadPending would make the
            // selection be skipped, as the restore test below shows, and the caller would then be
            // testing the wrong rule.
            parametersChanged = false;
            stateLoadPending = false;
            setCurrentProgram (index);
        }

        AudioParameterFloatTavrox* a = nullptr;
        // Left out of the numbered programs on purpose: it shows that a program changes what it
        // names and keeps the rest.
        AudioParameterFloatTavrox* b = nullptr;
    };

    // Gives program i the name "P" plus i and a text that sets a alone.
    void addNumberedPrograms (TwoParameterProcessor& p, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto name = "P" + std::to_string (i);
            // For i = 3 this yields a="0.3000", the number programValue (3) returns. It holds for
            // i from 0 to 9: with 10 the text would read 0.10000 while programValue (10) is 1.
            const auto text = " a=\"0." + std::to_string (i) + "000\" ";
            p.addProgram (name.c_str(), text.c_str());
        }
    }

    // The value of a after program index has loaded, such as 0.5 for index 5.
    float programValue (int index) { return (float) index / 10.0f; }
}

TEST (Programs, WithNoneRegisteredTheHostSeesOneDefaultThatNeverLoads)
{
    TwoParameterProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (utf8 (p.getProgramName (0)), "Default");
    // 0.7 is neither the starting value 0.1 nor zero, so a load that reset the parameter would
    // show in the check after the selection.
    p.a->setValueNotifyingHost (0.7f);
    p.select (0);
    EXPECT_FLOAT_EQ (p.a->get(), 0.7f);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Calls setCurrentProgram directly, because select would lower the very flag whose raised state is
// under test. A pending parameter update must not hold back a program.
TEST (Programs, SelectionsLoadAtOnceEvenBeforeAudioOrWhileAnUpdateIsPending)
{
    TwoParameterProcessor p;   // constructed: parametersChanged is set, nothing processed yet
    addNumberedPrograms (p, 6);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (p.a->get(), programValue (3));
    EXPECT_FLOAT_EQ (p.b->get(), 0.2f);   // not named by the program: kept
    // A load has to raise both flags: one tells the audio side to take the new values, the other
    // tells the editor to redraw.
    EXPECT_TRUE (p.parametersChanged);
    EXPECT_TRUE (p.editorRefreshPending);

    p.setCurrentProgram (5);   // stepping through the programs before audio runs
    EXPECT_FLOAT_EQ (p.a->get(), programValue (5));
    EXPECT_FALSE (p.stateLoadPending);   // a program load is no restore to protect
}

// Follows a host that restores a session and then selects the program it remembers. If that
// selection loaded, it would overwrite the restored settings with the program's values.
TEST (Programs, ASelectionAfterAStateRestoreIsSkippedUntilTheAudioSideTakesIt)
{
    TwoParameterProcessor p;
    addNumberedPrograms (p, 6);
    // No numbered program holds 0.77, so the value can only come from the saved state. It also
    // fits the four decimals of the state text, so it comes back unrounded.
    host (*p.a).setValue (0.77f);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    TwoParameterProcessor restored;
    addNumberedPrograms (restored, 6);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.setCurrentProgram (2);   // the host's follow-up with the program it remembers
    // The index is taken over although the values are not: the host reads back 2, while a stays at
    // 0.77 instead of moving to 0.2.
    EXPECT_EQ (restored.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (restored.a->get(), 0.77f);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    // Processing one block is what ends the protection. The flag is down afterwards, and the next
    // selection loads normally and sets a to 0.3.
    restored.processBlock (buffer, midi);
    EXPECT_FALSE (restored.stateLoadPending);
    restored.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (restored.a->get(), programValue (3));

    // A block that is not a state restores nothing and protects nothing.
    const char junk[] = "not a state";
    // Twelve bytes with the closing zero, so longer than the eight-byte header, but the first four
    // are not the magic number.
    restored.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_FALSE (restored.stateLoadPending);
    restored.setCurrentProgram (4);
    EXPECT_FLOAT_EQ (restored.a->get(), programValue (4));
}

// Selecting the program that was loaded last keeps the user's edits; a different program in
// between makes it load afresh.
TEST (Programs, TheLastLoadedProgramLoadsAgainOnlyAfterAnother)
{
    TwoParameterProcessor p;
    addNumberedPrograms (p, 6);
    p.select (4);
    p.a->setValueNotifyingHost (0.9f);
    p.select (4);
    // Program 4 would have put 0.4 here, so 0.9 shows that the second selection left the edit
    // alone.
    EXPECT_FLOAT_EQ (p.a->get(), 0.9f);

    // A state restore does not forget which program was loaded last.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    // select lowers stateLoadPending first, so the skip cannot come from the protection of a
    // restore. It has to come from the remembered program, which survived setStateInformation.
    p.select (4);
    EXPECT_FLOAT_EQ (p.a->get(), 0.9f);

    // Loading 5 replaces the remembered program, which makes 4 count as new and brings a back to
    // 0.4.
    p.select (5);
    p.select (4);
    EXPECT_FLOAT_EQ (p.a->get(), programValue (4));
    EXPECT_EQ (p.getCurrentProgram(), 4);
}

// Separates the two flags: parametersChanged raised by an earlier program load does not block the
// next one, whereas stateLoadPending after a restore does.
TEST (Programs, ASelectionRightAfterAProgramLoadLoads)
{
    TwoParameterProcessor p;
    addNumberedPrograms (p, 6);
    p.select (1);
    p.setCurrentProgram (2);   // the first load has raised parametersChanged; no audio since
    EXPECT_FLOAT_EQ (p.a->get(), programValue (2));
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

// With three programs the valid indices are 0 to 2. Outside them a name reads as empty and a
// selection changes neither the index nor the values.
TEST (Programs, NamesCannotBeChangedAndIndicesOutsideTheListAreIgnored)
{
    TwoParameterProcessor p;
    addNumberedPrograms (p, 3);
    p.changeProgramName (2, "Mine");
    EXPECT_EQ (utf8 (p.getProgramName (2)), "P2");
    EXPECT_EQ (utf8 (p.getProgramName (3)), "");
    EXPECT_EQ (utf8 (p.getProgramName (-1)), "");
    p.select (7);
    p.select (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Program 0 would have set a to 0.0, so 0.1 shows that a bad index does not fall back to
    // loading the first program.
    EXPECT_FLOAT_EQ (p.a->get(), 0.1f);
}

//==============================================================================
TEST (FactoryPrograms, SetEveryParameterToTheirTableValues)
{
    // Each row holds normalised values in the order of getParameters(), the order in which the
    // saved state writes them. Column 9, for example, is lp_freq: 1 for "Default" and .19 for
    // "Bass Echo 1". Adding or moving a parameter means changing every row.
    const struct { const char* name; float values[16]; } table[] = {
        { "Default", { .68f, .7f, .3f, .2727f, .2f, .1333f, .2f, 0, 0, 1, .5f, .5f, 0, .5f, 0, 0 } },
        { "Bass Echo 1", { .68f, .7f, .5f, .3607f, .196f, .1813f, 0, 0, 0, .19f, .5f, .1f, 0, .43f, 0, 0 } },
        { "Bass Echo 2", { .68f, 1, .5f, .092f, .048f, .1813f, 0, 0, 0, 0, .67f, 0, 0, .43f, 0, 0 } },
        { "Bright Slap-back", { .43f, 1, .3f, .1847f, .596f, .0573f, 0, .2f, 1, 1, .75f, 1, 0, .5f, .2f, 0 } },
        { "Dub Reggae 1", { .75f, .7f, .2f, .3647f, .2f, .3453f, .44f, 0, .5f, .5f, .83f, .5f, .7f, .32f, 0, 0 } },
        { "Dub Reggae 2", { .68f, .7f, .25f, .5007f, .332f, .1213f, .22f, 0, .37f, .59f, .7f, .57f, .7f, .43f, .3f, 0 } },
        { "Haunted House", { .68f, .55f, .75f, .3687f, .64f, .816f, .44f, .4f, .2f, .74f, .7f, .38f, .6f, .3f, 0, 0 } },
        { "Hello Mr Spring Man", { .68f, .33f, .5f, .8607f, .736f, .94f, .44f, .6f, .1f, .36f, .54f, .53f, .66f, .42f, .51f, 0 } },
        { "Hihat Confuser", { .68f, .5f, .3f, .2727f, .508f, .82f, .44f, .2f, .74f, 1, .76f, .74f, .66f, .68f, 1, 0 } },
        { "Howling Monster", { .89f, .7f, .12f, .4047f, .152f, .2053f, .11f, 0, .24f, .85f, .92f, .49f, 1, .26f, .66f, .6f } },
        { "Late At The Party", { .68f, .33f, .5f, .5447f, 1, .32f, .22f, 0, .35f, .7f, .59f, .53f, .6f, .22f, 0, 0 } },
        { "Retro Reverb", { .64f, .7f, .48f, .816f, .376f, .672f, .44f, .2f, .5f, .36f, .58f, .63f, .15f, .72f, .1f, 0 } },
        { "Signal Delay 1 Beat", { .68f, 1, 1, 0, .196f, .1333f, 0, 0, 0, 1, .5f, .5f, 0, .5f, 0, 0 } },
        { "Spacy Modulator", { .68f, .7f, .3f, .82f, .06f, 0, .44f, .2f, .2f, .59f, .58f, 1, .8f, 1, 1, .7f } },
        { "Warm Overdrive", { 1, 1, 1, 0, 0, 0, 0, .6f, 0, 1, .75f, .25f, 0, .5f, 0, .7f } },
    };
    // The texts the mode and units values of the same row must select. A stored number need not be
    // the only one for its choice: .2 and .22 both read "Pingpong".
    const struct { const char* mode; const char* units; } choices[] = {
        { "Pingpong", "16ths" }, { "Link A-B", "16ths" }, { "Link A-B", "16ths" }, { "Link A-B", "16ths/10" },
        { "Pong rev.", "16ths" }, { "Pingpong", "16ths" }, { "Pong rev.", "Sec" }, { "Pong rev.", "Msec" },
        { "Pong rev.", "16ths/10" }, { "Stereo", "16ths" }, { "Pingpong", "16ths" }, { "Pong rev.", "16ths/10" },
        { "Link A-B", "16ths" }, { "Pong rev.", "16ths/10" }, { "Link A-B", "Msec" },
    };

    VelmoraDelayAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 15);
    const auto& parameters = processor.getParameters();

    for (int index = 14; index >= 0; --index)   // every program differs from the one before it
    {
        const auto& row = table[index];
        EXPECT_EQ (utf8 (processor.getProgramName (index)), row.name);

        for (auto* p : parameters)
            p->setValue (0.123f);   // so that a parameter the program missed would show
        processor.parametersChanged = false;
        processor.setCurrentProgram (index);

        // The comparison allows just a few float steps, so choice parameters have to keep the raw
        // number too, such as .44 for mode, and not snap to the nearest choice.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (parameters[i]->getValue(), row.values[i]) << row.name << " " << i;
        EXPECT_EQ (utf8 (processor.mode->getCurrentValueAsText()), choices[index].mode) << row.name;
        EXPECT_EQ (utf8 (processor.units->getCurrentValueAsText()), choices[index].units) << row.name;
    }
}

// Program 12 is "Signal Delay 1 Beat" in the table above. Its numbers must pass through loading
// and saving without drifting in the fourth decimal.
TEST (FactoryPrograms, SavingAfterAProgramWritesItsRowExactly)
{
    VelmoraDelayAudioProcessor processor;
    processor.parametersChanged = false;
    processor.setCurrentProgram (12);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Skips the eight header bytes. The nine taken off the size are that header plus the closing
    // zero byte.
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    // The expected text stops at date_modified= because what follows depends on the time of the
    // run.
    EXPECT_NE (text.find ("<settings input=\"0.6800\" stereo=\"1.0000\" mix=\"1.0000\" feedback=\"0.0000\""
                          " time_a=\"0.1960\" time_b=\"0.1333\" mode=\"0.0000\" units=\"0.0000\" hp_freq=\"0.0000\""
                          " lp_freq=\"1.0000\" eq_boost=\"0.5000\" eq_freq=\"0.5000\" lfo_amnt=\"0.0000\""
                          " lfo_sped=\"0.5000\" chorus=\"0.0000\" comp=\"0.0000\" date_modified="),
               std::string::npos);
}

// While a filter glides towards its new value, parametersChanged stays raised across blocks. A
// selection made in that time must load all the same.
TEST (FactoryPrograms, ASelectionDuringAFilterGlideLoads)
{
    EngineHarness h;
    h.settle();
    h.processor.setCurrentProgram (1);   // lp_freq 1 → 0.19: a glide of about 0.27 s
    // 64 samples last a millisecond or two at the usual rates, far less than the glide, so the
    // flag is still up when the next line looks.
    h.run (64);
    EXPECT_TRUE (h.processor.parametersChanged);

    h.processor.setCurrentProgram (2);
    EXPECT_EQ (h.processor.getCurrentProgram(), 2);
    // Program 1 left lp_freq at 0.19 and program 2 stores 0, so reading 0 shows that the second
    // program arrived.
    EXPECT_FLOAT_EQ (h.processor.lpFreq->get(), 0.0f);
}
