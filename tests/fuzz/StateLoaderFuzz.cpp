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

    bool sameApartFromSaveTime (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        auto first = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
        auto second = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
        if (first == nullptr || second == nullptr)
            return false;
        first->removeAttribute ("date_modified");
        second->removeAttribute ("date_modified");
        return first->isEquivalentTo (second.get(), false);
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

    // Values are saved with four decimals, so a reload may move each one by half a unit
    // in the last place (plus float rounding) but no more; once on that grid a save must
    // reproduce itself exactly.
    constexpr float saveResolution = 0.00005f + 1.0e-6f;
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    for (size_t i = 0; i < before.size(); ++i)
        if (std::abs (p.getParameters()[(int) i]->getValue() - before[i]) > saveResolution)
            std::abort();

    juce::MemoryBlock savedAgain;
    p.getStateInformation (savedAgain);
    if (! sameApartFromSaveTime (saved, savedAgain))
        std::abort();
    return 0;
}
