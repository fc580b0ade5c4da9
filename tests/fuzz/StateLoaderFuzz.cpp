// Fuzzes the saved-state loader with whatever bytes a host or a damaged project could
// hand it: every load must leave every parameter in 0..1, and a save must load back.
#include "delay/VelmoraDelayAudioProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    VelmoraDelayAudioProcessor& processor()
    {
        static auto* p = new VelmoraDelayAudioProcessor();
        return *p;
    }

    void checkParameters (VelmoraDelayAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            const float v = parameter->getValue();
            if (! (v >= 0.0f && v <= 1.0f))
                std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<size_t> (size, 1 << 24));
    checkParameters (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    std::vector<float> before;
    for (auto* parameter : p.getParameters())
        before.push_back (parameter->getValue());

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < before.size(); ++i)
        if (std::abs (p.getParameters()[(int) i]->getValue() - before[i]) > 0.00005f)
            std::abort();
    return 0;
}
