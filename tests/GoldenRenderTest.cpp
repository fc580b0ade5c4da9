// The golden render (GoldenRender.h) through the plug-in's processor, as a host runs it.
#include "EngineHarness.h"
#include "GoldenRender.h"

namespace
{
    uint64_t render (int c, double rate, dsp::InstructionSet set)
    {
        EngineHarness h (rate);
        h.processor.useInstructionSet (set);
        if (c < golden::programs)
            h.processor.setCurrentProgram (c);
        else if (c != golden::programChanges)
            for (const auto& write : golden::everyStageOnWrites (c))
                h.set (write.id, write.value);

        golden::Input input (rate);
        golden::Fnv hash;
        for (int part = 0; part < golden::parts; ++part)
        {
            if (c == golden::programChanges)
                h.processor.setCurrentProgram (golden::programOfPart (part));
            const int start = part * input.halfSecond;
            const auto out = h.run (input.halfSecond, [&] (int k)
            {
                const auto [l, r] = input.frame (start + k);
                return juce::StereoSample { l, r };
            });
            for (const auto& frame : out)
            {
                hash.add (frame.left);
                hash.add (frame.right);
            }
        }
        return hash.value;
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
        EXPECT_EQ (hash, golden::expected[c][r]) << golden::caseName (c) << ' ' << c << " at " << rate << " Hz, " << dsp::nameOf (set) << "; now "
                                                 << "{ 0x" << std::hex << hash << "ull";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryCaseAndRate, GoldenRender,
                          ::testing::Combine (::testing::Range (0, golden::cases), ::testing::Range (0, 3)));
