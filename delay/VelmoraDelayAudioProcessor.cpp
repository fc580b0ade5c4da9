#include "delay/VelmoraDelayAudioProcessor.h"
#include "delay/FactoryPrograms.h"
#include "editor/VelmoraDelayAudioProcessorEditor.h"
#include "PluginIdentity.h"

using juce::AudioParameterFloatTavrox;

namespace
{
    constexpr int32_t timeSteps = 16;   // the delay-time knobs snap to the whole numbers 1 to 16

    // A host can write anything into a parameter; the engine only ever sees 0..1.
    float normalised (const AudioParameterFloatTavrox& parameter) noexcept
    {
        const float value = parameter.get();
        return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    }
}

VelmoraDelayAudioProcessor::VelmoraDelayAudioProcessor()
{
    using P = AudioParameterFloatTavrox;

    input     = addTavroxParameter (std::make_unique<P> ("input", "Delay gain", -40.0f, 10.0f, 0.681292f, P::gainDb, ""));
    stereo    = addTavroxParameter (std::make_unique<P> ("stereo", "Stereo width", 0.0f, 100.0f, 0.7f, P::percent, ""));
    mix       = addTavroxParameter (std::make_unique<P> ("mix", "Dry/wet", 0.0f, 100.0f, 0.3f, P::percent, ""));
    feedback  = addTavroxParameter (std::make_unique<P> ("feedback", "Feedback", 0.0f, 110.0f, 30.0f / 110.0f, P::linear, "%"));
    timeA     = addTavroxParameter (std::make_unique<P> ("time_a", "Delay A", 1.0f, 16.0f, 0.1875f, P::wholeNumber, ""));
    timeB     = addTavroxParameter (std::make_unique<P> ("time_b", "Delay B", 1.0f, 16.0f, 0.125f, P::wholeNumber, ""));
    mode      = addTavroxParameter (std::make_unique<P> ("mode", "Delay mode", 2, modeChoices, 10));
    units     = addTavroxParameter (std::make_unique<P> ("units", "Units", 0, unitsChoices, 6));
    hpFreq    = addTavroxParameter (std::make_unique<P> ("hp_freq", "Highpass freq.", 20.0f, 2000.0f, 0.0f, P::frequency, ""));
    lpFreq    = addTavroxParameter (std::make_unique<P> ("lp_freq", "Lowpass freq.", 200.0f, 20000.0f, 1.0f, P::frequency, ""));
    eqBoost   = addTavroxParameter (std::make_unique<P> ("eq_boost", "EQ boost", -3.0f, 3.0f, 0.5f, P::signedLinear, ""));
    eqFreq    = addTavroxParameter (std::make_unique<P> ("eq_freq", "EQ freq.", 100.0f, 4000.0f, 0.5f, P::frequency, ""));
    lfoAmount = addTavroxParameter (std::make_unique<P> ("lfo_amnt", "LFO amount", 0.0f, 100.0f, 0.0f, P::percent, ""));
    lfoSpeed  = addTavroxParameter (std::make_unique<P> ("lfo_sped", "LFO speed", 0.04999f, 4.0f, 0.5f, P::frequency, ""));
    chorus    = addTavroxParameter (std::make_unique<P> ("chorus", "Chorus", 0.0f, 100.0f, 0.0f, P::percent, ""));
    comp      = addTavroxParameter (std::make_unique<P> ("comp", "Compressor", 0.0f, 100.0f, 0.0f, P::percent, ""));

    timeA->numSteps = timeSteps;
    timeB->numSteps = timeSteps;

    for (const auto& program : factoryPrograms)
        addProgram (program.name, program.attributes);
}

VelmoraDelayAudioProcessor::~VelmoraDelayAudioProcessor() = default;

//==============================================================================
const juce::String VelmoraDelayAudioProcessor::getName() const { return identity::pluginName; }
bool VelmoraDelayAudioProcessor::acceptsMidi() const { return false; }
bool VelmoraDelayAudioProcessor::producesMidi() const { return false; }
bool VelmoraDelayAudioProcessor::isMidiEffect() const { return false; }
bool VelmoraDelayAudioProcessor::hasEditor() const { return true; }
void VelmoraDelayAudioProcessor::releaseResources() {}

// Hosts reset before a render so that the same input gives the same output: the echoes,
// every memory of the loop, the LFO and chorus phases go, and the glides start at their
// targets.
void VelmoraDelayAudioProcessor::reset()
{
    AudioProcessorTavrox::reset();
    engine.reset();
    for (auto* glided : { hpFreq, lpFreq })
        glided->smoother.current = glided->smoother.target = glided->get();
}

// How long the echoes of the present settings ring: the longest delay times the number
// of passes until the loop gain has brought them below -60 dB; endless from unity gain up.
double VelmoraDelayAudioProcessor::getTailLengthSeconds() const
{
    constexpr double endless = std::numeric_limits<double>::infinity();
    constexpr double longestFiniteTail = 600.0;   // beyond this a host may as well never cut
    constexpr double silenceLevel = 0.001;        // -60 dB

    const double loopGain = 1.1 * (double) normalised (*feedback);
    if (loopGain >= 1.0)
        return endless;

    const double passes = loopGain > 0.0 ? 1.0 + std::ceil (std::log (silenceLevel) / std::log (loopGain)) : 1.0;
    const double tail = longestDelaySeconds() * passes;
    return tail > longestFiniteTail ? endless : tail;
}

double VelmoraDelayAudioProcessor::longestDelaySeconds() const
{
    // The engine's own law, at the host's rate and the last bar length the audio thread saw.
    const double rate = getSampleRate() > 999.0 ? getSampleRate() : 96000.0;
    const auto bar = (float) ((double) lastBarSeconds.load (std::memory_order_relaxed) * rate);
    const int unitsIndex = units->getChoiceIndex();

    auto delayOf = [&] (const Parameter& time)
    {
        const float value = 1.0f + 15.0f * normalised (time);
        return (double) dsp::Engine::delayTarget (unitsIndex, (int32_t) std::lround (value), value, rate, bar) / rate;
    };

    const double target = std::max (delayOf (*timeA), mode->getChoiceIndex() == 0 ? 0.0 : delayOf (*timeB));
    return std::max (target, (double) currentDelaySeconds.load (std::memory_order_relaxed));
}

juce::AudioProcessorEditor* VelmoraDelayAudioProcessor::createEditor()
{
    return new VelmoraDelayAudioProcessorEditor (*this);
}

bool VelmoraDelayAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void VelmoraDelayAudioProcessor::updateParameters()
{
    updateEngine (false);
}

// While a filter glides the update runs on every frame; when nothing but the glide has
// moved since the last one, only the filters are set (the block path's shortcut).
void VelmoraDelayAudioProcessor::updateEngine (bool glideStepsAlone)
{
    const double fs = processingSampleRate();

    dsp::Settings s;
    s.input = normalised (*input);
    s.stereo = normalised (*stereo);
    s.mix = normalised (*mix);
    s.feedback = normalised (*feedback);
    s.timeA = normalised (*timeA);
    s.timeB = normalised (*timeB);
    s.modeIndex = mode->getChoiceIndex();
    s.unitsIndex = units->getChoiceIndex();
    s.highPassPosition = hpFreq->nextSmoothedValue();
    s.lowPassPosition = lpFreq->nextSmoothedValue();
    s.eqBoost = normalised (*eqBoost);
    s.eqFrequency = normalised (*eqFreq);
    s.lfoAmount = normalised (*lfoAmount);
    s.lfoSpeed = normalised (*lfoSpeed);
    s.chorus = normalised (*chorus);
    s.comp = normalised (*comp);

    // The filter corners glide: at most 3 normalised units per second.
    for (auto* glided : { hpFreq, lpFreq })
    {
        glided->smoother.rampMode = 0;
        glided->smoother.step = (float) (3.0 / fs);
    }

    if (glideStepsAlone && engine.differsOnlyInFilters (s, fs))
        engine.moveFilters (s);
    else
        engine.update (s, fs);

    // The glides move only here, so whether one is running is known until the next update.
    filtersGliding = hpFreq->isSmoothing() || lpFreq->isSmoothing();
}

// A host hands one position per block: the bar is read once, before the first frame.
void VelmoraDelayAudioProcessor::beginBlock (juce::AudioBuffer<float>&, int32_t)
{
    const double fs = processingSampleRate();
    lastBar = barLengthInSamples (fs);
    engine.setTiming (fs, lastBar);
}

juce::StereoSample VelmoraDelayAudioProcessor::processSample (juce::StereoSample in)
{
    const double fs = processingSampleRate();
    lastBar = barLengthInSamples (fs);
    const auto out = engine.process ({ in.left, in.right }, fs, lastBar);

    // Keep updating every frame until both filter glides have arrived.
    if (hpFreq->isSmoothing() || lpFreq->isSmoothing())
        parametersChanged = true;

    return { out.left, out.right };
}

// Between updates the engine runs whole stretches of frames. While a filter glides, the update
// that would follow every frame only steps the two corners: the stretch does that.
void VelmoraDelayAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processFrames (buffer, [this] { updateEngine (true); }, [this] (const FrameIO& io, int first, int count)
    {
        const dsp::Frames frames { io.left, io.right, io.rightIn, io.stereoOut };
        const auto& stop = parametersChanged.atomic();
        if (! filtersGliding)
            return engine.run (frames, first, count, stop);

        // The glide steps that an update before every frame would make, made in the stretch.
        dsp::CornerGlide glide;
        glide.highPass = hpFreq->smoother;
        glide.lowPass = lpFreq->smoother;
        glide.running = true;
        const int ran = engine.run (frames, first, count, stop, glide);
        hpFreq->smoother = glide.highPass;
        lpFreq->smoother = glide.lowPass;
        filtersGliding = glide.running;
        if (filtersGliding)
            parametersChanged = true;   // the next frame updates, as after every gliding frame
        return ran;
    });

    // Once per block rather than per frame: the host reads these between blocks.
    if (buffer.getNumSamples() > 0 && buffer.getNumChannels() > 0)
    {
        const double fs = processingSampleRate();
        lastBarSeconds.store ((float) (lastBar / fs), std::memory_order_relaxed);
        currentDelaySeconds.store ((float) (std::max (engine.delayA(), engine.delayB()) / fs), std::memory_order_relaxed);
    }
}

float VelmoraDelayAudioProcessor::barLengthInSamples (double fs)
{
    // Hosts may send a position only when it changes, or none at all: the last tempo holds.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            tempo.follow (*position);

    return tempo.barLength (fs);
}

void VelmoraDelayAudioProcessor::HostTempo::follow (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (const auto given = position.getBpm(); given.hasValue() && std::isfinite (*given) && *given > 0.0)
        bpm = *given;
    if (const auto signature = position.getTimeSignature(); signature.hasValue() && signature->numerator > 0)
        numerator = signature->numerator;
}

float VelmoraDelayAudioProcessor::HostTempo::barLength (double fs) const noexcept
{
    const auto beatsPerSecond = (float) (bpm * 0.016666666666666666);
    return (float) (fs / (double) beatsPerSecond * (double) numerator);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraDelayAudioProcessor();
}
