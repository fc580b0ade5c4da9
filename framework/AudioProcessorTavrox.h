#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "framework/AudioParameterFloatTavrox.h"
#include "framework/RelaxedFlag.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{

/** One stereo frame between the processor base and an effect's engine. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** Base of the maker's effect processors: turns the host's blocks into a loop over
    stereo frames calling two hooks, and owns the program list and the saved state. */
class AudioProcessorTavrox : public AudioProcessor
{
public:
    AudioProcessorTavrox();
    ~AudioProcessorTavrox() override;

    //==============================================================================
    /** Recomputes everything derived from the parameter values and the processing rate. */
    virtual void updateParameters() = 0;

    /** Processes one frame. */
    virtual StereoSample processSample (StereoSample input) = 0;

    /** Runs once per block before the first frame. */
    virtual void beginBlock (AudioBuffer<float>& buffer, int32_t numFrames);

    //==============================================================================
    /** Starts the next render from silence: raises parametersChanged and restarts the
        update counter. Effects override it to clear their own state and call this. */
    void reset() override;

    /** Calls reset(): hosts prepare before every render and expect it to start clean. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    /** The host's rate once it is valid, else the last valid one (96 kHz at first),
        times the oversampling factor. Called by the hooks on the audio thread. */
    double processingSampleRate() noexcept;

    /** A block's frames as the frame loop hands them on: the input of frame i held
        within the input limits, and where its output goes. */
    class FrameIO
    {
    public:
        FrameIO (float* l, float* r, bool in, bool out) noexcept
            : left (l), right (r), rightIn (in ? r : l), stereoOut (out), rightLow (in ? rightLimitLow : leftLimitLow)
        {
        }

        /** Each channel held between its low limit and inputHigh, and a NaN made silence
            rather than a full-scale click. A mono input is its left channel, limited as the
            left one is, in both. */
        StereoSample read (int i) const noexcept { return { limit (left[i], leftLimitLow), limit (rightIn[i], rightLow) }; }

        void write (int i, StereoSample out) const noexcept
        {
            left[i] = out.left;
            if (stereoOut)
                right[i] = out.right;
        }

        // The channels themselves, for an engine that reads and limits its input itself.
        float* const left;
        float* const right;
        const float* const rightIn;   // the left channel again for a mono input
        const bool stereoOut;

    private:
        static float limit (float x, float low) noexcept
        {
            if (x != x)   // a NaN is never equal to itself
                return 0.0f;
            return x < low ? low : (x > inputHigh ? inputHigh : x);
        }

        const float rightLow;
    };

    /** The block adapter. For each frame in turn: its input is limited, it is counted, and
        update is called when parametersChanged is raised or every 65536 frames; then the
        frame runs. Frames run in stretches: frames (io, first, count) runs frame `first`
        and may go on with the next ones, up to `count` of them, as long as
        parametersChanged stays down before each (no update can fall due otherwise), and
        returns how many it ran. processBlock() passes updateParameters and runs one frame
        at a time through processSample; an effect may pass its engine, inlined, and an
        update that knows what changed. */
    template <typename Update, typename Frames>
    void processFrames (AudioBuffer<float>& buffer, Update&& update, Frames&& frames);

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;
    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Adds a parameter whose every change raises parametersChanged. */
    AudioParameterFloatTavrox* addTavroxParameter (std::unique_ptr<AudioParameterFloatTavrox> parameter);

    void addProgram (const char* name, const char* attributeText);
    void ensureDefaultProgram();
    void setStateAttribute (const String& name, const String& value);

    /** Set by every change of a parameter value (the parameters raise it themselves, so
        host automation is heard from the next frame), by loads and while a glide runs; the
        block adapter clears it and then updates. */
    RelaxedFlag parametersChanged { true };

    /** Set by program and state loads; the editor re-reads every parameter. */
    RelaxedFlag editorRefreshPending { true };

    /** Set by a host's state load until the audio side has taken the values over. A host
        that selects a program right after restoring a state must not wipe what it restored. */
    RelaxedFlag stateLoadPending { false };

protected:
    double sampleRate = 96000.0;
    int32_t updateCounter = 0;
    int32_t oversamplingFactor = 1;

private:
    static constexpr int32_t updateCounterMask = 0xFFFF;   // update at least every 65536 frames
    static constexpr float leftLimitLow = -30.0f;
    static constexpr float rightLimitLow = -20.0f;
    static constexpr float inputHigh = 20.0f;

    void loadProgram (int index);
    void tellHostValuesChanged();

    /** Program selections that arrive on a real-time thread (a host's audio thread) are
        loaded from the message thread, since a load allocates. */
    class DeferredProgramLoader : private Timer
    {
    public:
        explicit DeferredProgramLoader (AudioProcessorTavrox& owner);
        ~DeferredProgramLoader() override;
        void defer (int index) noexcept { pending.store (index, std::memory_order_relaxed); }
        int pendingIndex() const noexcept { return pending.load (std::memory_order_relaxed); }

    private:
        void timerCallback() override;
        AudioProcessorTavrox& processor;
        std::atomic<int> pending { -1 };
    };

    std::map<String, String> stateAttributes;
    std::vector<std::pair<String, String>> programs;
    int32_t currentProgram = 0;
    int32_t lastLoadedProgram = -1;
    MemoryBlock programStateBlock { 65536, true };
    DeferredProgramLoader deferredPrograms { *this };   // last: its timer stops first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorTavrox)
};

template <typename Update, typename Frames>
void AudioProcessorTavrox::processFrames (AudioBuffer<float>& buffer, Update&& update, Frames&& frames)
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

    const FrameIO io { left, right, stereoIn, stereoOut };

    for (int i = 0; i < numFrames;)
    {
        updateCounter = (updateCounter + 1) & updateCounterMask;
        if (parametersChanged || updateCounter == 0)
        {
            parametersChanged = false;
            stateLoadPending = false;
            update();
        }

        // Until the counter next wraps, only a raised flag calls for another update.
        const int untilWrap = updateCounterMask + 1 - updateCounter;
        const int ran = frames (io, i, jmin (numFrames - i, untilWrap));
        updateCounter = (updateCounter + ran - 1) & updateCounterMask;
        i += ran;
    }
}

} // namespace juce
