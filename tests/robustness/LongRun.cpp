// 10^8 frames at 48 kHz with random automation every 32 frames and a program change
// every second, checked frame by frame: playable, bounded, and free of allocations and locks.
#include "HostileHost.h"

#include <chrono>
#include <iostream>

// The exit code carries the result: 0 when every check holds, 1 otherwise. An optional first
// argument replaces the frame count.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const long long frames = argc > 1 ? std::atoll (argv[1]) : 100000000LL;

    VelmoraDelayAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 32);
    processor.prepareToPlay (48000.0, 32);
    HostileHost host (processor);
    juce::Random automation (2024);
    const auto& parameters = processor.getParameters();

    const auto start = std::chrono::steady_clock::now();
    // HostileHost counts frames in an int, so the long long total is fed in pieces. The default
    // 10^8 frames take 66 calls, the last one with 160000 frames.
    constexpr int chunk = 48000 * 32;   // 32 s of audio per call
    for (long long done = 0; done < frames; done += chunk)
    {
        const int n = (int) std::min<long long> (chunk, frames - done);
        host.process (n, Signal::noise, [] (int) { return 32; }, [&] (int block)
        {
            parameters[automation.nextInt (16)]->setValueNotifyingHost (automation.nextFloat());
            // 1500 blocks of 32 frames make 48000 frames, one second. The block index restarts
            // with each call, but a full chunk has 48000 blocks, a multiple of 1500, so the
            // spacing stays even across calls.
            if (block % 1500 == 0)
            {
                processor.parametersChanged = false;
                processor.setCurrentProgram (automation.nextInt (15));
            }
        });
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    // One host serves all the calls, so these totals cover the whole run.
    const bool ok = host.unplayable == 0 && host.loudest <= outputBound && host.loopPeak <= loopBound
                 && host.allocations == 0 && host.locks == 0;
    std::cout << "long run: " << frames << " frames in " << seconds << " s; unplayable " << host.unplayable
              << ", loudest " << host.loudest << ", loop peak " << host.loopPeak << ", allocations "
              << host.allocations << ", locks " << host.locks << std::endl;
    std::cout << (ok ? "1 passed, 0 failed" : "0 passed, 1 failed") << std::endl;
    return ok ? 0 : 1;
}
