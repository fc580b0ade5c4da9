// Fuzzes typed parameter text, which hosts pass on from users and from automation lanes:
// every text must give a normalised value in 0..1, and reading displays back must settle.
#include "delay/VelmoraDelayAudioProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    using P = juce::AudioParameterFloatTavrox;

    // Every parameter of the delay, and one of every other unit kind, with a positive lower
    // end where the scale is logarithmic. Built once; the fuzzer calls in a loop.
    std::vector<P*> parametersUnderTest()
    {
        static auto* processor = new VelmoraDelayAudioProcessor();   // lives until exit, as the fuzzer does
        static std::vector<std::unique_ptr<P>> otherKinds;

        std::vector<P*> all;
        for (auto* parameter : processor->getParameters())
            all.push_back (dynamic_cast<P*> (parameter));

        for (int kind = P::linear; kind <= P::duration; ++kind)
        {
            const bool logarithmic = kind == P::frequency || kind == P::logarithmic || kind == P::duration;
            if (kind != P::choice)
                all.push_back (otherKinds.emplace_back (std::make_unique<P> ("k", "K", logarithmic ? 0.01f : 0.0f,
                                                                             20.0f, 0.5f, kind, "")).get());
        }
        return all;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto parameters = parametersUnderTest();
    if (size < 1 || ! juce::CharPointer_UTF8::isValidString ((const char*) data + 1, (int) size - 1))
        return 0;

    auto& parameter = *parameters[data[0] % parameters.size()];
    const auto text = juce::String::fromUTF8 ((const char*) data + 1, (int) size - 1);

    const float value = parameter.textToValue (text);
    if (! (value >= 0.0f && value <= 1.0f))
        std::abort();

    // A display may read back to a neighbouring value at a boundary of its format ("-0.0 dB"
    // lies a hair below what 0 dB reads as; "0.30 Hz" lands a hair below the 0.3 Hz where
    // periods begin), but reading displays back must settle within a few steps, not drift.
    auto shown = parameter.valueToText (value);
    for (int step = 0;; ++step)
    {
        const auto again = parameter.valueToText (parameter.textToValue (shown));
        if (again == shown)
            break;
        if (step == 3)
        {
            std::fprintf (stderr, "kind %d: \"%s\" reads back as \"%s\"\n", (int) parameter.unitKind,
                          shown.toRawUTF8(), again.toRawUTF8());
            std::abort();
        }
        shown = again;
    }
    return 0;
}
