// What a host sees of the processor: parameters, buses, capabilities and layouts.
#include "TestHelpers.h"

using juce::AudioChannelSet;

TEST (DelayProcessor, RegistersTheSixteenParametersInHostOrder)
{
    VelmoraDelayAudioProcessor processor;
    // The rows are matched by position, so moving a parameter fails here even if nothing else
    // about it changed. Hosts that address parameters by index would otherwise apply saved
    // automation to the wrong one.
    const struct { const char* id; const char* name; int kind; float minValue, maxValue; int steps; } table[] = {
        { "input", "Delay gain", 4, -40, 10, 0 },        { "stereo", "Stereo width", 2, 0, 100, 0 },
        { "mix", "Dry/wet", 2, 0, 100, 0 },              { "feedback", "Feedback", 0, 0, 110, 0 },
        { "time_a", "Delay A", 1, 1, 16, 16 },           { "time_b", "Delay B", 1, 1, 16, 16 },
        { "mode", "Delay mode", 10, 0, 1, 10 },          { "units", "Units", 10, 0, 1, 6 },
        { "hp_freq", "Highpass freq.", 6, 20, 2000, 0 }, { "lp_freq", "Lowpass freq.", 6, 200, 20000, 0 },
        { "eq_boost", "EQ boost", 11, -3, 3, 0 },        { "eq_freq", "EQ freq.", 6, 100, 4000, 0 },
        { "lfo_amnt", "LFO amount", 2, 0, 100, 0 },      { "lfo_sped", "LFO speed", 6, 0.04999f, 4, 0 },
        { "chorus", "Chorus", 2, 0, 100, 0 },            { "comp", "Compressor", 2, 0, 100, 0 },
    };

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        // The table's kind, limits and steps exist only on the plug-in's own parameter class, so a
        // parameter of another type stops the test here.
        auto* p = dynamic_cast<AudioParameterFloatTavrox*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (utf8 (p->paramID), table[i].id);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (utf8 (p->getName (100)), table[i].name);
        EXPECT_EQ (utf8 (p->getLabel()), "");
        EXPECT_EQ (p->unitKind, table[i].kind) << table[i].id;
        EXPECT_EQ (p->minValue, table[i].minValue) << table[i].id;
        EXPECT_EQ (p->maxValue, table[i].maxValue) << table[i].id;
        EXPECT_EQ (p->numSteps, table[i].steps) << table[i].id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        // The host works with 0 to 1 for every parameter, while minValue and maxValue describe the
        // value behind it. For Delay A, 0.2 stands for 1 + 0.2 × 15 = 4 sixteenths.
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
    }

    EXPECT_EQ (utf8 (processor.feedback->suffix), "%");
    EXPECT_EQ (utf8 (processor.input->suffix), "dB");
    EXPECT_EQ (utf8 (processor.timeA->suffix), "");
    EXPECT_EQ (processor.mode->choices, processor.modeChoices);
    // The parameter has six steps but only four named units; the two highest indices carry no
    // unit, and the engine keeps its delay targets on them.
    EXPECT_EQ (processor.units->choices.size(), 4u);
}

TEST (DelayProcessor, AnswersTheCapabilityQueries)
{
    VelmoraDelayAudioProcessor processor;
    EXPECT_EQ (utf8 (processor.getName()), "Tavrox Velmora Delay");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // The echo time is part of the effect and must not be reported as latency, or a host would
    // shift the track to compensate for it.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (DelayProcessor, HasOneStereoInputAndOutputBus)
{
    VelmoraDelayAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (utf8 (processor.getBus (true, 0)->getName()), "Input");
    EXPECT_EQ (utf8 (processor.getBus (false, 0)->getName()), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), AudioChannelSet::stereo());
}

TEST (DelayProcessor, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    VelmoraDelayAudioProcessor processor;
    // Mono and stereo are each accepted only with the same layout on the other side. Matching
    // alone is not enough, as the 5.1 row shows, and an input that is switched off is refused too.
    const struct { AudioChannelSet in, out; bool accepted; } cases[] = {
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::createLCR(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
    };
    for (const auto& c : cases)
    {
        // One bus each way matches the processor's own bus count, so the answer depends on the
        // channel sets alone. The query leaves the processor's current layout as it is.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << utf8 (c.in.getDescription()) << " -> " << utf8 (c.out.getDescription());
    }
}

TEST (DelayProcessor, CreatesANewEditorOnEveryRequest)
{
    VelmoraDelayAudioProcessor processor;
    // The caller owns what createEditor returns. Declared after the processor, both editors are
    // destroyed before it, which they need because an editor refers to its processor.
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    ASSERT_NE (first, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (first->getWidth(), 464);
    EXPECT_EQ (first->getHeight(), 562);
}

TEST (DelayProcessor, StartsWithZeroedLinesAndTheFactoryProgramList)
{
    VelmoraDelayAudioProcessor processor;
    const auto& engine = processor.getEngine();
    // Reading every slot of 1,048,576 would be slow, so 256 are sampled. A step of 4099 moves
    // three slots further within each block of 4096, so the samples do not all fall on the same
    // offset.
    for (uint32_t i = 0; i < dsp::lineLength; i += 4099)
    {
        ASSERT_EQ (engine.lineA (i), 0.0f);
        ASSERT_EQ (engine.lineB (i), 0.0f);
    }
    EXPECT_EQ (processor.getNumPrograms(), 15);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (utf8 (processor.getProgramName (0)), "Default");
}

TEST (CreatePluginFilter, ReturnsTheDelayProcessor)
{
    // The function hands over ownership of a new processor, so the pointer has to delete it.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<VelmoraDelayAudioProcessor*> (processor.get()), nullptr);
}

TEST (DelayProcessor, ReportsTheTailThePresentSettingsRingFor)
{
    VelmoraDelayAudioProcessor processor;
    // Only the rate and block size are set, with no audio processed: the tail has to follow from
    // the parameters alone, as a host may ask for it before playback.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    // Defaults before any audio: 4 sixteenths of a 2 s bar, loop gain 0.33.
    const double passes = 1.0 + std::ceil (std::log (0.001) / std::log (1.1 * (30.0 / 110.0)));
    // ln 0.001 / ln 0.3 is about 5.74, so six repeats follow the first echo before the level falls
    // below a thousandth. Seven passes of 0.5 s make 3.5 s.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 0.5 * passes, 1.0e-6);

    // In the second row the loop gain is 1.1 × 0.5 = 0.55, which takes 12 repeats after the first
    // echo: 13 × 16 ms = 0.208 s. From a loop gain of 1 upwards the echoes never fade, so no
    // finite count exists.
    const struct { float feedback, units, timeA; double tail; } cases[] = {
        { 0.0f, 0.4f, 0.0f, 1.0 },                                        // one echo of 1 s
        { 0.5f, 0.6f, 1.0f, 0.016 * (1.0 + std::ceil (std::log (0.001) / std::log (0.55)))  },
        { 10.0f / 11.0f, 0.4f, 0.0f, std::numeric_limits<double>::infinity() },   // unity loop gain
        { 1.0f, 0.0f, 0.0f, std::numeric_limits<double>::infinity() },
        { 0.9f, 0.4f, 1.0f, std::numeric_limits<double>::infinity() },   // 16 s × 97 passes: never cut
    };
    for (const auto& c : cases)
    {
        // Every case sets all four parameters, so nothing carries over from the one before. Mode 0
        // links both taps to Delay A, which leaves timeA alone to decide the length of a pass.
        host (*processor.feedback).setValue (c.feedback);
        host (*processor.units).setValue (c.units);
        host (*processor.timeA).setValue (c.timeA);
        host (*processor.mode).setValue (0.0f);
        const double tail = processor.getTailLengthSeconds();
        // The difference of two infinities is not a number, so an endless tail is checked for by
        // itself instead of with a tolerance.
        if (std::isinf (c.tail))
            EXPECT_TRUE (std::isinf (tail)) << c.feedback << " " << c.units;
        else
            EXPECT_NEAR (tail, c.tail, 1.0e-6) << c.feedback << " " << c.units;
    }
}
