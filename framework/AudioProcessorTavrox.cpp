/*
 * Connects the host's callbacks to the frame loop in processFrames(): preparing or resetting
 * forces an update, and each block then runs frame by frame through the effect's hooks.
 */
#include "framework/AudioProcessorTavrox.h"

namespace juce
{

// The stereo main buses start active, so a host that only activates what a plug-in
// marks as active by default still feeds it audio.
AudioProcessorTavrox::AudioProcessorTavrox()
    : AudioProcessor (BusesProperties().withInput ("Input", AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", AudioChannelSet::stereo(), true))
{
}

AudioProcessorTavrox::~AudioProcessorTavrox() = default;

AudioParameterFloatTavrox* AudioProcessorTavrox::addTavroxParameter (std::unique_ptr<AudioParameterFloatTavrox> parameter)
{
    auto* raw = parameter.get();
    // The parameter points at this processor's own flag, and addParameter() takes ownership, so
    // the returned pointer must not be deleted.
    raw->changeFlag = &parametersChanged;
    addParameter (parameter.release());
    return raw;
}

void AudioProcessorTavrox::beginBlock (AudioBuffer<float>&, int32_t) {}

void AudioProcessorTavrox::reset()
{
    // The first frame counts to 1, so it is the raised flag that triggers the first update.
    updateCounter = 0;
    parametersChanged = true;
}

void AudioProcessorTavrox::prepareToPlay (double, int)
{
    reset();
}

double AudioProcessorTavrox::processingSampleRate() noexcept
{
    const double hostRate = getSampleRate();
    if (hostRate > 999.0 && hostRate < 10000000001.0)
        sampleRate = hostRate;
    return oversamplingFactor * sampleRate;
}

void AudioProcessorTavrox::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    processFrames (buffer, [this] { updateParameters(); }, [this] (const FrameIO& io, int i, int)
    {
        io.write (i, processSample (io.read (i)));
        // Returning 1 makes the loop check parametersChanged again before the next frame.
        return 1;
    });
}

} // namespace juce
