// The golden render (GoldenRender.h) through the plug-in's processor, as a host runs it.
#include "EngineHarness.h"
#include "GoldenRender.h"

namespace
{
    // Builds a new harness for each call, so no echo or glide left by one instruction set's render
    // reaches the next one's hash.
    uint64_t render (int c, double rate, dsp::InstructionSet set)
    {
        EngineHarness h (rate);
        h.processor.useInstructionSet (set);
        juce::MidiBuffer midi;
        return golden::render (c, rate, [&] (int index) { h.processor.setCurrentProgram (index); },
                               [&] (const char* id, float value) { h.set (id, value); },
                               [&] (float* left, float* right, int n)
                               {
                                   // The block refers to golden::render's own arrays, so
                                   // processBlock's output lands where the hash reads it. The last
                                   // block of a part is shorter: at 44.1 kHz, 22050 frames make 43
                                   // blocks of 512 and one of 34.
                                   float* const channels[] = { left, right };
                                   juce::AudioBuffer<float> block (channels, 2, n);
                                   h.processor.processBlock (block, midi);
                               });
    }

    class GoldenRender : public ::testing::TestWithParam<std::tuple<int, int>> {};
}

TEST_P (GoldenRender, SoundsAsReleased)
{
    const auto [c, r] = GetParam();
    const double rate = golden::rates[r];

    for (const auto set : { dsp::InstructionSet::sse2, dsp::InstructionSet::avx2, dsp::InstructionSet::avx512, dsp::InstructionSet::neon })
    {
        if (! dsp::runs (set))
            continue;
        const auto hash = render (c, rate, set);
        // EXPECT rather than ASSERT, so a mismatch on one set still lets the others run. The hash
        // prints as a table entry begins, ready to compare.
        EXPECT_EQ (hash, golden::expected[c][r]) << golden::caseName (c) << ' ' << c << " at " << rate << " Hz, " << dsp::nameOf (set) << "; now "
                                                 << "{ 0x" << std::hex << hash << "ull";
    }
}

// Range leaves out its end: 18 cases by 3 rates, 54 tests. The 3 must match golden::rates and the
// table's columns.
INSTANTIATE_TEST_SUITE_P (EveryCaseAndRate, GoldenRender,
                          ::testing::Combine (::testing::Range (0, golden::cases), ::testing::Range (0, 3)));
