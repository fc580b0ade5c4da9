#include "framework/AudioProcessorTavrox.h"

namespace juce
{

namespace
{
    constexpr int32_t updateCounterMask = 0xFFFF;   // update at least every 65536 frames

    constexpr float leftLow = -30.0f;
    constexpr float rightLow = -20.0f;
    constexpr float inputHigh = 20.0f;

    // A NaN becomes silence rather than a full-scale click.
    inline float limitInput (float x, float low) noexcept
    {
        if (std::isnan (x))
            return 0.0f;
        return x < low ? low : (x > inputHigh ? inputHigh : x);
    }
}

// The stereo main buses start active, so a host that only activates what a plug-in
// marks as active by default still feeds it audio.
AudioProcessorTavrox::AudioProcessorTavrox()
    : AudioProcessor (BusesProperties().withInput ("Input", AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", AudioChannelSet::stereo(), true))
{
    deferredPrograms = std::make_unique<DeferredProgramLoader> (*this);
}

AudioProcessorTavrox::~AudioProcessorTavrox() = default;

AudioParameterFloatTavrox* AudioProcessorTavrox::addTavroxParameter (std::unique_ptr<AudioParameterFloatTavrox> parameter)
{
    auto* raw = parameter.get();
    raw->changeFlag = &parametersChanged;
    addParameter (parameter.release());
    return raw;
}

void AudioProcessorTavrox::beginBlock (AudioBuffer<float>&, int32_t) {}

void AudioProcessorTavrox::reset()
{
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
    ScopedNoDenormals noDenormals;

    const int channels = buffer.getNumChannels();
    const int ins = jmin (getTotalNumInputChannels(), channels);
    const int outs = jmin (getTotalNumOutputChannels(), channels);
    const int numFrames = buffer.getNumSamples();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, numFrames);

    if (channels == 0)
        return;

    float* const left = buffer.getWritePointer (0);
    float* const right = channels > 1 ? buffer.getWritePointer (1) : left;
    const bool stereoIn = ins >= 2;
    const bool stereoOut = outs >= 2;

    beginBlock (buffer, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        StereoSample in;
        in.left = limitInput (left[i], leftLow);
        in.right = stereoIn ? limitInput (right[i], rightLow) : in.left;

        updateCounter = (updateCounter + 1) & updateCounterMask;
        if (parametersChanged || updateCounter == 0)
        {
            parametersChanged = false;
            stateLoadPending = false;
            updateParameters();
        }

        const StereoSample out = processSample (in);
        left[i] = out.left;
        if (stereoOut)
            right[i] = out.right;
    }
}

} // namespace juce
