// Time per stereo frame (per_frame) and the real-time factor (realtime_x: seconds of audio per
// second) of the processor at 48 kHz, in 512-frame blocks of stereo noise, on two paths:
//   fast      what the plug-in runs: frames in stretches between updates, on the engine's frames
//             for the widest instruction set this processor runs (AVX-512, AVX2, SSE2 or NEON);
//             --wide times AVX2's and --narrow SSE2's (NEON's on ARM), what other processors run;
//   frame     the same frames one at a time, the play-head asked and everything recomputed before
//             every frame, as the plug-in ran before the block path.
// The floor is a bare two-line delay (read, write, nothing else) in the same blocks. After the
// runs a table prints each figure as a ratio to the floor and the speed-up of fast over frame.
#include "delay/VelmoraDelayAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <memory>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    enum Path { fast = 0, frame = 1 };
    constexpr int paths = 2;
    const char* const pathNames[] = { "fast", "frame" };

    // The instruction set of the fast path: the widest this processor runs, or --wide's or --narrow's.
    auto instructionSet = dsp::widest();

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

    juce::AudioBuffer<float> makeNoise()
    {
        juce::AudioBuffer<float> noise (2, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        return noise;
    }

    struct Bench
    {
        explicit Bench (Path p) : path (p)
        {
            processor.setPlayHead (&playHead);
            processor.enableAllBuses();
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
            processor.useInstructionSet (instructionSet);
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
            if (path == frame)
                processor.juce::AudioProcessorTavrox::processBlock (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        Path path;
        VelmoraDelayAudioProcessor processor;
        FixedTempo playHead;
        juce::AudioBuffer<float> noise = makeNoise();
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    void report (benchmark::State& state)
    {
        const double frames = (double) state.iterations() * blockSize;
        state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["realtime_x"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    }

    /** The cheapest thing that does the same job: two lines, one read and one write each. */
    void floorDelay (benchmark::State& state)
    {
        constexpr uint32_t length = 1u << 20, mask = length - 1, delay = 24000;
        std::vector<float> lineA (length), lineB (length);
        const auto noise = makeNoise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        uint32_t write = 0;
        for (auto _ : state)
        {
            buffer.makeCopyOf (noise, true);
            float* left = buffer.getWritePointer (0);
            float* right = buffer.getWritePointer (1);
            for (int i = 0; i < blockSize; ++i)
            {
                lineA[write] = left[i];
                lineB[write] = right[i];
                left[i] = lineA[(write - delay) & mask];
                right[i] = lineB[(write - delay) & mask];
                write = (write + 1) & mask;
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        report (state);
    }

    void defaults (benchmark::State& state)
    {
        Bench b ((Path) state.range (0));
        state.SetLabel (pathNames[state.range (0)]);
        for (auto _ : state)
            b.processOneBlock();
        report (state);
    }

    void everyStageOn (benchmark::State& state)
    {
        Bench b ((Path) state.range (0));
        state.SetLabel (pathNames[state.range (0)]);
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

    /** The defaults with the blend automated: a new value every block, so that the controls
        glide for 5 ms of every 10.7. */
    void automatedBlend (benchmark::State& state)
    {
        Bench b ((Path) state.range (0));
        state.SetLabel (pathNames[state.range (0)]);
        int block = 0;
        for (auto _ : state)
        {
            b.set ("mix", 0.2f + 0.6f * (float) (block++ % 64) / 63.0f);
            b.processOneBlock();
        }
        report (state);
    }

    void factoryProgram (benchmark::State& state)
    {
        Bench b ((Path) state.range (1));
        b.processor.setCurrentProgram ((int) state.range (0));
        state.SetLabel (b.processor.getProgramName ((int) state.range (0)).toStdString() + ", "
                        + pathNames[state.range (1)]);
        for (auto _ : state)
            b.processOneBlock();
        report (state);
    }

    /** Hands the runs on to the display Google Benchmark's flags ask for, and keeps each case's
        time per frame for the table after the runs: over repetitions (--benchmark_repetitions)
        and passes (--passes) the fastest, the one least disturbed by a busy machine. */
    class Collector : public benchmark::BenchmarkReporter
    {
    public:
        Collector() : display (benchmark::CreateDefaultDisplayReporter()) {}

        /** Whether the display is the console's, after which the table reads well. */
        bool onConsole() const { return dynamic_cast<benchmark::ConsoleReporter*> (display.get()) != nullptr; }

        bool ReportContext (const Context& context) override { return display->ReportContext (context); }
        void Finalize() override { display->Finalize(); }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            display->ReportRuns (runs);
            for (const auto& run : runs)
            {
                const auto found = run.counters.find ("per_frame");
                if (run.run_type != Run::RT_Iteration || found == run.counters.end())
                    continue;
                const double ns = found->second.value * 1.0e9;
                const auto [entry, added] = perFrame.try_emplace (run.benchmark_name(), Figure { run.report_label, ns });
                if (! added && ns < entry->second.nanoseconds)
                    entry->second.nanoseconds = ns;
            }
        }

        struct Figure { std::string label; double nanoseconds; };
        std::map<std::string, Figure> perFrame;

    private:
        std::unique_ptr<benchmark::BenchmarkReporter> display;
    };

    void printTable (const Collector& results)
    {
        const auto floorRun = results.perFrame.find ("floorDelay");
        if (floorRun == results.perFrame.end())
            return;
        const double floorNs = floorRun->second.nanoseconds;

        std::printf ("\nns per stereo frame at 48 kHz on %s (ratio to the floor of %.2f ns)\n", dsp::nameOf (instructionSet), floorNs);
        std::printf ("%-22s %16s %16s %9s\n", "", "fast", "frame", "speed-up");

        auto row = [&] (const std::string& name, const std::string& prefix)
        {
            double ns[paths] = {};
            for (int p = 0; p < paths; ++p)
            {
                const auto found = results.perFrame.find (prefix + std::to_string (p));
                if (found == results.perFrame.end())
                    return;
                ns[p] = found->second.nanoseconds;
            }
            std::printf ("%-22s", name.c_str());
            for (double v : ns)
                std::printf (" %7.2f (%5.1fx)", v, v / floorNs);
            std::printf (" %8.2fx\n", ns[frame] / ns[fast]);
        };

        row ("defaults", "defaults/");
        row ("every stage on", "everyStageOn/");
        row ("blend automated", "automatedBlend/");
        for (int program = 0; program < 15; ++program)
        {
            const auto prefix = "factoryProgram/" + std::to_string (program) + "/";
            const auto found = results.perFrame.find (prefix + "0");
            if (found != results.perFrame.end())
                row (found->second.label.substr (0, found->second.label.rfind (',')), prefix);
        }
    }
}

BENCHMARK (floorDelay);
BENCHMARK (defaults)->DenseRange (0, paths - 1);
BENCHMARK (everyStageOn)->DenseRange (0, paths - 1);
BENCHMARK (automatedBlend)->DenseRange (0, paths - 1);
// A program's three paths one after the other, so that their ratios come from the same minute.
BENCHMARK (factoryProgram)->Apply ([] (benchmark::internal::Benchmark* b)
{
    for (int program = 0; program < 15; ++program)
        for (int path = 0; path < paths; ++path)
            b->Args ({ program, path });
});

/** Takes our own options out of the arguments: --passes=N (1 to 20; default 1), how many times
    to run all the benchmarks, the table keeping each figure's best (the machine's busy spells
    last seconds, so repetitions back to back tend to share one; whole passes apart seldom do),
    and --wide or --narrow. Returns the passes. */
static int takeOptions (int& argc, char** argv)
{
    int passes = 1;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--passes="))
            passes = juce::jlimit (1, 20, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());
        else if (argument == "--narrow")
            instructionSet = dsp::narrowest();
        else if (argument == "--wide")
            instructionSet = dsp::runs (dsp::InstructionSet::avx2) ? dsp::InstructionSet::avx2 : dsp::narrowest();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return passes;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int passes = takeOptions (argc, argv);
    benchmark::Initialize (&argc, argv);
    Collector results;
    for (int pass = 0; pass < passes; ++pass)
        benchmark::RunSpecifiedBenchmarks (&results);
    if (results.onConsole())
        printTable (results);
    benchmark::Shutdown();
    return 0;
}
