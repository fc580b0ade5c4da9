#pragma once

#include "../RealtimeGuard.h"
#include "../TestHelpers.h"

#include <functional>

/** Input signals a host may feed, including ones no sane host should. */
enum class Signal { noise, silence, fullScaleSquare, nonFinite, farOutside };

inline float signalSample (Signal s, juce::Random& random, int frame, int channel)
{
    switch (s)
    {
        case Signal::noise:           return random.nextFloat() * 2.0f - 1.0f;
        case Signal::silence:         return 0.0f;
        case Signal::fullScaleSquare: return ((frame / 50) & 1) != 0 ? 1.0f : -1.0f;
        case Signal::nonFinite:
        {
            const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 0.5f, -0.5f,
                                     std::numeric_limits<float>::denorm_min() };
            return values[(frame * 7 + channel * 3) % 6];
        }
        case Signal::farOutside:      return (frame & 1) != 0 ? 1.0e30f : -1.0e6f;
    }
    return 0.0f;
}

/** True for a value a host can play: finite and not subnormal. */
inline bool playable (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min());
}

/** Drives a processor the way an unpredictable host does, checking every block:
    playable output within the loop's bound, and no allocation or lock while processing. */
class HostileHost
{
public:
    explicit HostileHost (VelmoraDelayAudioProcessor& p) : processor (p) {}

    /** Processes frames of a signal in blocks whose sizes come from the given function. */
    void process (int frames, Signal signal, const std::function<int (int)>& blockSize,
                  const std::function<void (int)>& beforeBlock = {})
    {
        juce::MidiBuffer midi;
        for (int block = 0, done = 0; done < frames; ++block)
        {
            const int n = std::min (blockSize (block), frames - done);   // zero-length blocks too
            buffer.setSize (2, std::max (n, 1), false, false, true);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    view.setSample (ch, i, signalSample (signal, random, done + i, ch));

            if (beforeBlock)
                beforeBlock (block);

            {
                RealtimeGuard guard;
                processor.processBlock (view, midi);
                allocations += guard.allocations();
                locks += guard.locks();
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = view.getSample (ch, i);
                    if (! playable (y))
                        ++unplayable;
                    loudest = std::max (loudest, std::abs (y));
                }

            const auto& engine = processor.getEngine();
            loopPeak = std::max ({ loopPeak, std::abs (engine.lastInjectionA()), std::abs (engine.lastInjectionB()) });
            done += n;
        }
    }

    VelmoraDelayAudioProcessor& processor;
    juce::Random random { 42 };
    juce::AudioBuffer<float> buffer { 2, 4096 };
    size_t allocations = 0, locks = 0, unplayable = 0;
    float loudest = 0.0f, loopPeak = 0.0f;
};

// The loop re-injects at most 1.1 after the saturator, plus the send of an input limited
// to 30 at +10 dB; the output holds two saturated taps plus the dry input.
constexpr float loopBound = 1.1f + 3.1623f * 30.0f;
constexpr float outputBound = 2.0f + 30.0f;
