// velmora-render: runs the plug-in's processor offline over a WAV file.
#include "RenderOptions.h"
#include "delay/VelmoraDelayAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace
{
    // Returns the code it is given so that callers can write "return fail (...)". 1 stands for a
    // failed run, 2 for a command line that could not be parsed.
    int fail (const juce::String& message, int code = 1)
    {
        std::cerr << "velmora-render: " << message << std::endl;
        return code;
    }

    /** A transport that plays from the start at a fixed tempo, or reports no position. */
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        // Keeps a reference to the options, which must outlive this object.
        RenderPlayHead (const RenderOptions& o, double rate) : options (o), sampleRate (rate) {}

        // Every field follows from frame, so the caller has to set frame to the start of the block
        // before each processBlock.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (options.bpm);
            info.setTimeSignature (TimeSignature { options.numerator, options.denominator });
            info.setTimeInSamples (frame);
            info.setTimeInSeconds ((double) frame / sampleRate);
            // Quarter notes since the start: frame 24000 at 48 kHz is 0.5 s, which at 120 BPM
            // gives 1.0.
            info.setPpqPosition ((double) frame / sampleRate * options.bpm / 60.0);
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 frame = 0;

    private:
        const RenderOptions& options;
        const double sampleRate;
    };

    // Needs two channels and at least 1.3 s of room, as the burst runs from 1.0 s to 1.3 s and
    // nothing here checks the length.
    void writeDemoSignal (juce::AudioBuffer<float>& buffer, double rate)
    {
        buffer.clear();
        auto at = [rate] (double seconds) { return (int) (seconds * rate); };
        buffer.setSample (0, at (0.0), 0.8f);   // a click on the left
        buffer.setSample (1, at (0.5), 0.8f);   // one on the right
        const int start = at (1.0), length = at (0.3), fade = at (0.01);
        for (int i = 0; i < length; ++i)        // a 440 Hz tone burst in the middle
        {
            // The smallest of the three terms gives a linear ramp at both ends. At 48 kHz fade is
            // 480 and length 14400: frame 0 gives 0, frame 240 gives 0.5, the middle 1, and the
            // last frame 1/480, so the burst starts and ends without a click.
            const float envelope = (float) std::min ({ 1.0, (double) i / fade, (double) (length - i) / fade });
            const float v = 0.5f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);
            buffer.setSample (0, start + i, v);
            buffer.setSample (1, start + i, v);
        }
    }

    // Returns null when the file cannot be opened or the format refuses the settings. Any existing
    // file is gone by then, so callers should finish their other checks first.
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double rate, int channels, int bits)
    {
        // FileOutputStream opens an existing file at its end, so without this the new WAV data
        // would follow the old.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return nullptr;
        juce::WavAudioFormat wav;
        // The writer takes the stream over only when it is created; on failure the unique_ptr
        // still owns it and closes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer != nullptr)
            stream.release();   // the writer owns it now
        return writer;
    }

    // Text made only of digits is an index, so "3" and "03" both mean program 3, and a name made
    // only of digits cannot be found by name. Other text, "-1" included, is compared with the
    // names, ignoring case. Returns -1 when nothing matches; an empty string would count as index
    // 0, so render tests for that beforehand.
    int programIndexFor (VelmoraDelayAudioProcessor& p, const juce::String& program)
    {
        if (program.containsOnly ("0123456789"))
        {
            const int index = program.getIntValue();
            return index < p.getNumPrograms() ? index : -1;
        }
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i).equalsIgnoreCase (program))
                return i;
        return -1;
    }

    class Progress
    {
    public:
        // Descriptor 2 is stderr, where the bar goes. When it is redirected nothing is drawn,
        // which keeps logs free of carriage returns.
        explicit Progress (juce::int64 frames) : total (frames), shown (isatty (2) && frames > 0) {}

        void update (juce::int64 done)
        {
            // The total must not be zero here; render meets that because its loop does not run for
            // an empty total.
            const int percent = (int) (100 * done / total);
            // Redraws only when the whole percentage changes, so small blocks do not flood the
            // terminal.
            if (! shown || percent == lastPercent)
                return;
            lastPercent = percent;
            // 37 percent gives 14 marks and 26 spaces. The width stays at 40, so each redraw after
            // the carriage return covers the one before.
            const int filled = percent * 40 / 100;
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ')
                      << "] " << percent << "%" << std::flush;
        }

        ~Progress()
        {
            if (shown)
                std::cerr << std::endl;
        }

    private:
        const juce::int64 total;
        const bool shown;
        int lastPercent = -1;
    };

    // Checks the input, layout, program and overrides before it creates the writer, because that
    // step deletes an existing output file. A mistyped program name or parameter therefore leaves
    // an earlier render in place.
    int render (const RenderOptions& o)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto inFile = cwd.getChildFile (o.input);
        const auto outFile = cwd.getChildFile (o.output);

        if (! inFile.existsAsFile())
            return fail ("cannot read " + inFile.getFullPathName() + ": no such file");
        // Links are resolved on both sides, so an output that is a link to the input is refused
        // too.
        if (outFile.getLinkedTarget() == inFile.getLinkedTarget())
            return fail ("refusing to overwrite the input file " + inFile.getFullPathName());
        if (outFile.isDirectory())
            return fail ("cannot write " + outFile.getFullPathName() + ": it is a folder");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
        if (reader == nullptr)
            return fail ("cannot read " + inFile.getFullPathName() + ": not an audio file this tool knows");

        const int channels = (int) reader->numChannels;
        const double rate = reader->sampleRate;
        if (channels < 1 || channels > 2)
            return fail ("only mono and stereo files can be rendered, this one has " + juce::String (channels) + " channels");
        // Written as a negated range so that a NaN rate, for which every comparison is false, is
        // rejected as well.
        if (! (rate >= 8000.0 && rate <= 768000.0))
            return fail ("the input's sample rate " + juce::String (rate) + " Hz is not supported");

        VelmoraDelayAudioProcessor processor;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor.setBusesLayout (layout))
            return fail ("the processor refused a " + juce::String (channels) + "-channel layout");
        processor.setRateAndBufferSizeDetails (rate, o.blockSize);

        if (! o.program.empty())
        {
            const int index = programIndexFor (processor, o.program);
            if (index < 0)
                return fail ("no factory program '" + juce::String (o.program) + "' (see --list-programs)");
            processor.parametersChanged = false;   // nothing pending: the selection loads at once
            processor.setCurrentProgram (index);
        }

        // Applied after the program, so an override wins over the program's value. When an
        // identifier is given twice, the later value stays.
        for (const auto& [id, value] : o.overrides)
        {
            juce::AudioProcessorParameter* found = nullptr;
            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId && withId->paramID == juce::String (id))
                    found = p;
            if (found == nullptr)
                return fail ("no parameter with the identifier '" + juce::String (id) + "'");
            found->setValueNotifyingHost (value);
            // Has to come after the program selection, which needs the flag cleared in order to
            // load.
            processor.parametersChanged = true;
        }

        RenderPlayHead playHead (o, rate);
        processor.setPlayHead (o.playHead ? &playHead : nullptr);
        processor.prepareToPlay (rate, o.blockSize);

        auto writer = createWavWriter (outFile, rate, channels, o.bitsPerSample);
        if (writer == nullptr)
            return fail ("cannot write " + outFile.getFullPathName());

        // The tail is rounded up to whole frames: 0.1 s at 11025 Hz is 1102.5 and becomes 1103.
        const juce::int64 total = reader->lengthInSamples + (juce::int64) std::ceil (o.tailSeconds * rate);
        juce::AudioBuffer<float> buffer (channels, o.blockSize);
        juce::MidiBuffer midi;
        Progress progress (total);

        // The last block may be short: 1300 frames in blocks of 512 run as 512, 512 and 276.
        for (juce::int64 position = 0; position < total; position += o.blockSize)
        {
            const int n = (int) std::min<juce::int64> (o.blockSize, total - position);
            // The last argument avoids reallocation, so a short last block reuses the memory
            // already there.
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            reader->read (&buffer, 0, n, position, true, true);   // past the end reads silence
            playHead.frame = position;
            processor.processBlock (buffer, midi);
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                return fail ("cannot write " + outFile.getFullPathName() + ": the disk refused the data");
            progress.update (position + n);
        }

        processor.releaseResources();
        // playHead is a local variable, so the processor must not keep a pointer to it.
        processor.setPlayHead (nullptr);
        // Destroying the writer completes the WAV header with the final length and closes the
        // file, so it comes before the message that reports success.
        writer.reset();

        std::cout << "wrote " << outFile.getFullPathName() << ": " << total << " frames at " << rate << " Hz"
                  << (o.program.empty() ? juce::String() : ", program " + processor.getProgramName (processor.getCurrentProgram()))
                  << std::endl;
        return 0;
    }
}

// When several modes are asked for, help comes first, then the program list, then the demo file,
// and rendering last.
int main (int argc, char** argv)
{
    // Sets up JUCE's message manager for the processor, and is declared first so that it outlives
    // everything created below.
    juce::ScopedJuceInitialiser_GUI juce;

    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto [options, error] = parseRenderOptions (args);
    if (! options)
        return fail (error, 2);

    const auto& o = *options;
    if (o.help)
    {
        std::cout << renderUsage;
        return 0;
    }

    if (o.listPrograms)
    {
        VelmoraDelayAudioProcessor processor;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::cout << i << ": " << processor.getProgramName (i) << std::endl;
        return 0;
    }

    if (! o.demoInput.empty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.demoInput);
        // Three seconds leave 1.7 s of silence after the burst, room for the echoes to be heard
        // without a tail.
        juce::AudioBuffer<float> demo (2, (int) (3.0 * o.demoRate));
        writeDemoSignal (demo, o.demoRate);
        auto writer = createWavWriter (file, o.demoRate, 2, 24);
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()))
            return fail ("cannot write " + file.getFullPathName());
        std::cout << "wrote " << file.getFullPathName() << std::endl;
        return 0;
    }

    return render (o);
}
