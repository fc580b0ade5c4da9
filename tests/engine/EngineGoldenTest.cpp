// The golden render (GoldenRender.h) through the engine alone, with the processor's protocol
// around it (EngineDriver): the table the processor-level render is held to, on every
// instruction set this processor runs, without JUCE, so that the ARM build is held to it too.
#include "tests/GoldenRender.h"
#include "tests/engine/EngineDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
    uint64_t render (int c, double rate, dsp::InstructionSet set)
    {
        EngineDriver driver (rate, set);
        return golden::render (c, rate, [&] (int index) { driver.setCurrentProgram (index); },
                               [&] (const char* id, float value) { driver.set (id, value); },
                               [&] (float* left, float* right, int n) { driver.processBlock (left, right, n); });
    }

    class EngineGoldenRender : public ::testing::TestWithParam<std::tuple<int, int>> {};
}

TEST_P (EngineGoldenRender, SoundsAsTheProcessor)
{
    const auto [c, r] = GetParam();
    const double rate = golden::rates[r];

    int ran = 0;
    for (const auto set : { dsp::InstructionSet::sse2, dsp::InstructionSet::avx2, dsp::InstructionSet::avx512, dsp::InstructionSet::neon })
    {
        if (! dsp::runs (set))
            continue;
        ++ran;
        const auto hash = render (c, rate, set);
        EXPECT_EQ (hash, golden::expected[c][r]) << golden::caseName (c) << ' ' << c << " at " << rate << " Hz, " << dsp::nameOf (set) << "; now "
                                                 << "{ 0x" << std::hex << hash << "ull";
    }
    EXPECT_GT (ran, 0) << "no instruction set runs";
}

INSTANTIATE_TEST_SUITE_P (EveryCaseAndRate, EngineGoldenRender,
                          ::testing::Combine (::testing::Range (0, golden::cases), ::testing::Range (0, 3)));
