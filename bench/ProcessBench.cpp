// Time per stereo frame (per_frame) and the real-time factor (realtime_x: seconds of audio per second) of the processor at 48 kHz,
// in 512-frame blocks of stereo noise.
#include "delay/VelmoraDelayAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    class FixedTempo : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }
    };

    struct Bench
    {
        Bench()
        {
            processor.setPlayHead (&playHead);
            processor.enableAllBuses();
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
            juce::Random random (1);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    noise.setSample (ch, i, random.nextFloat() - 0.5f);
        }

        ~Bench() { processor.setPlayHead (nullptr); }

        void set (const char* id, float value)
        {
            for (auto* p : processor.getParameters())
                if (auto* t = dynamic_cast<juce::AudioParameterFloatTavrox*> (p); t && t->paramID == id)
                    p->setValueNotifyingHost (value);
            processor.parametersChanged = true;
        }

        void processOneBlock()
        {
            buffer.makeCopyOf (noise, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        VelmoraDelayAudioProcessor processor;
        FixedTempo playHead;
        juce::AudioBuffer<float> noise { 2, blockSize };
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    void report (benchmark::State& state)
    {
        const double frames = (double) state.iterations() * blockSize;
        state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    }

    void defaults (benchmark::State& state)
    {
        Bench b;
        for (auto _ : state)
            b.processOneBlock();
        report (state);
    }

    void everyStageOn (benchmark::State& state)
    {
        Bench b;
        b.set ("chorus", 0.6f);
        b.set ("comp", 0.7f);
        b.set ("lfo_amnt", 0.8f);
        b.set ("eq_boost", 0.9f);
        b.set ("feedback", 0.8f);
        bool up = false;
        for (auto _ : state)
        {
            // Flip the corners every block so both filters glide all the time.
            up = ! up;
            b.set ("lp_freq", up ? 1.0f : 0.0f);
            b.set ("hp_freq", up ? 1.0f : 0.0f);
            b.processOneBlock();
        }
        report (state);
    }

    void factoryProgram (benchmark::State& state)
    {
        Bench b;
        b.processor.parametersChanged = false;
        b.processor.setCurrentProgram ((int) state.range (0));
        state.SetLabel (b.processor.getProgramName ((int) state.range (0)).toStdString());
        for (auto _ : state)
            b.processOneBlock();
        report (state);
    }
}

BENCHMARK (defaults);
BENCHMARK (everyStageOn);
BENCHMARK (factoryProgram)->DenseRange (0, 14);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
