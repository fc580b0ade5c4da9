// velmora-render: runs the plug-in's processor offline over WAV files.
#include "ParameterValues.h"
#include "RenderOptions.h"
#include "delay/VelmoraDelayAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace
{
    // Returns the exit code so that callers can print and leave in one statement. The code is 1
    // unless given; main and readSettings pass 2 for a bad command line and an unreadable --set
    // value.
    int fail (const juce::String& message, int code = 1)
    {
        std::cerr << "velmora-render: " << message << std::endl;
        return code;
    }

    /** A transport that plays from the start at a fixed tempo, or reports no position. */
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        RenderPlayHead (const RenderOptions& o, double rate) : options (o), sampleRate (rate) {}

        // Derives every time from frame. At 48 kHz and 120 bpm, frame 48000 is 1 second and 2
        // quarter notes. A render without a position passes a null play head instead of using this
        // class.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (options.bpm);
            info.setTimeSignature (TimeSignature { options.numerator, options.denominator });
            info.setTimeInSamples (frame);
            info.setTimeInSeconds ((double) frame / sampleRate);
            info.setPpqPosition ((double) frame / sampleRate * options.bpm / 60.0);
            info.setIsPlaying (true);
            return info;
        }

        // The first frame of the block about to be processed. render moves it on before each
        // block; in reportedTail it stays at 0.
        juce::int64 frame = 0;

    private:
        // Kept by reference, so the options must outlive the play head.
        const RenderOptions& options;
        const double sampleRate;
    };

    // Needs two channels and at least 1.3 seconds of buffer, as nothing here checks its size. At
    // 48 kHz the clicks fall on frames 0 and 24000 and the burst starts at frame 48000.
    void writeDemoSignal (juce::AudioBuffer<float>& buffer, double rate)
    {
        buffer.clear();
        auto at = [rate] (double seconds) { return (int) (seconds * rate); };
        buffer.setSample (0, at (0.0), 0.8f);   // a click on the left
        buffer.setSample (1, at (0.5), 0.8f);   // one on the right
        const int start = at (1.0), length = at (0.3), fade = at (0.01);
        for (int i = 0; i < length; ++i)        // a 440 Hz tone burst in the middle
        {
            // The smallest of three values: full level, a rise over the first 10 ms and a fall
            // over the last 10 ms. At 48 kHz fade is 480 frames, so i = 240 gives 0.5 and the
            // burst starts from 0 without a step.
            const float envelope = (float) std::min ({ 1.0, (double) i / fade, (double) (length - i) / fade });
            const float v = 0.5f * envelope * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);
            buffer.setSample (0, start + i, v);
            buffer.setSample (1, start + i, v);
        }
    }

    // Returns null where the file cannot be opened or the format refuses the rate, channels or
    // bits. An existing file is gone by then, so call it only once everything else has been
    // checked.
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (const juce::File& file, double rate, int channels, int bits)
    {
        // A JUCE FileOutputStream continues at the end of an existing file, so the old contents
        // must go first.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return nullptr;
        juce::WavAudioFormat wav;
        // The writer takes a raw pointer. If none is made, the stream still belongs to its
        // unique_ptr and is closed on return.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer != nullptr)
            stream.release();   // the writer owns it now
        return writer;
    }

    // Digits alone are taken as an index, so a program whose name is only digits can be reached by
    // its index alone. Other texts are compared with the names, ignoring case, and the first match
    // wins. -1 means no such program.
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

    using Parameter = juce::AudioParameterFloatTavrox;

    // The pointer belongs to the processor and is valid only as long as it lives. Null where no
    // parameter of this type has the identifier; the comparison is case-sensitive.
    Parameter* parameterWithId (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<Parameter*> (p); withId != nullptr && withId->paramID == id)
                return withId;
        return nullptr;
    }

    // A progress bar on standard error, kept away from the results on standard output. It appears
    // only where standard error is a terminal, so a log file does not fill up with bars.
    class Progress
    {
    public:
        Progress (juce::int64 frames, const juce::String& name)
            : total (frames), label (name), shown (isatty (2) && frames > 0) {}

        void update (juce::int64 done)
        {
            // Divides by the total, which must not be 0 here. render calls this only from inside
            // its loop, which does not run for an empty total.
            const int percent = (int) (100 * done / total);
            // Redraws only when the whole percentage changes, so small blocks do not flood the
            // terminal.
            if (! shown || percent == lastPercent)
                return;
            lastPercent = percent;
            // The bar is 40 characters wide and rounds down: 37 % fills 14 of them.
            const int filled = percent * 40 / 100;
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ')
                      << "] " << percent << "% " << label << std::flush;
        }

        /** Ends the line, before anything else is printed. */
        void finish()
        {
            // The flag keeps the destructor from ending the line a second time after an explicit
            // call.
            if (shown && ! finished)
                std::cerr << std::endl;
            finished = true;
        }

        ~Progress() { finish(); }

    private:
        const juce::int64 total;
        const juce::String label;
        const bool shown;
        bool finished = false;
        int lastPercent = -1;
    };

    /** What every processor of a call gets: the program, then the --set values in their order. */
    struct Settings
    {
        // -1 selects nothing and leaves a processor in the state it was constructed in.
        int program = -1;
        // Identifiers rather than parameter pointers, because each processor has parameters of its
        // own and these settings are applied to several.
        std::vector<std::pair<juce::String, float>> values;   // identifier, normalised value
    };

    /** One input and its output, checked before anything is written. */
    struct Job
    {
        juce::File inFile, outFile;
        int channels = 0;
        double rate = 0.0;
    };

    // Brings a new processor to the point where it can take blocks: layout, rate and block size,
    // program, values, play head, then prepareToPlay. Returns false only where the layout is
    // refused. A null playHead means no host position, and one that is given must stay alive until
    // it is unset.
    bool prepare (VelmoraDelayAudioProcessor& processor, const RenderOptions& o, const Settings& settings,
                  const Job& job, juce::AudioPlayHead* playHead)
    {
        // Input and output get the same layout: mono for one channel, stereo for two.
        const auto set = juce::AudioChannelSet::canonicalChannelSet (job.channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (! processor.setBusesLayout (layout))
            return false;
        processor.setRateAndBufferSizeDetails (job.rate, o.blockSize);

        if (settings.program >= 0)
        {
            processor.parametersChanged = false;   // nothing pending: the selection loads at once
            processor.setCurrentProgram (settings.program);
        }
        // After the program, so that these override what it loaded. Where an identifier was given
        // twice, the later value stands.
        for (const auto& [id, value] : settings.values)
        {
            // Not checked for null: readSettings has already found every identifier in a processor
            // of the same class.
            parameterWithId (processor, id)->setValueNotifyingHost (value);
            processor.parametersChanged = true;
        }

        processor.setPlayHead (playHead);
        processor.prepareToPlay (job.rate, o.blockSize);
        return true;
    }

    /** The tail the plug-in reports for the settings, at most longestReportedTail (which also
        stands for an endless one). A processor of its own hears one block of silence first,
        so that it knows the tempo's bar, as a host would ask it after playing. */
    double reportedTail (const RenderOptions& o, const Settings& settings, const Job& job)
    {
        VelmoraDelayAudioProcessor processor;
        RenderPlayHead playHead (o, job.rate);
        // A refusal counts as no tail here. render prepares its own processor in the same way and
        // reports the refusal then.
        if (! prepare (processor, o, settings, job, o.playHead ? &playHead : nullptr))
            return 0.0;
        juce::AudioBuffer<float> silence (job.channels, o.blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);
        const double tail = processor.getTailLengthSeconds();
        // The play head was declared after the processor and is destroyed before it, so the
        // pointer is cleared first.
        processor.setPlayHead (nullptr);
        // NaN, zero and negative tails become 0. An endless tail is infinite and the minimum turns
        // it into the limit, while 2.5 seconds stays 2.5.
        return std::isnan (tail) || tail <= 0.0 ? 0.0 : std::min (tail, longestReportedTail);
    }

    // Renders one job from start to end and returns the exit code. The reader, the tail and the
    // processor come before the writer, because creating the writer deletes an existing output.
    int render (const RenderOptions& o, const Settings& settings, const Job& job)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (job.inFile));
        if (reader == nullptr)
            return fail ("cannot read " + job.inFile.getFullPathName());

        // A tail given on the command line wins, even 0; the plug-in is asked only when there is
        // none.
        const double tailSeconds = o.tailSeconds ? *o.tailSeconds : reportedTail (o, settings, job);
        // Rounded up so that a fraction of a frame is not cut: 0.0001 s at 44100 Hz is 4.41 frames
        // and becomes 5.
        const auto tailFrames = (juce::int64) std::ceil (tailSeconds * job.rate);
        if (o.verbose && ! o.tailSeconds)
        {
            char seconds[32];
            std::snprintf (seconds, sizeof (seconds), "%.3f", tailSeconds);
            std::cout << job.inFile.getFileName() << ": a tail of " << seconds << " s (" << tailFrames
                      << " frames), as the plug-in reports" << (tailSeconds >= longestReportedTail ? ", at most a minute" : "")
                      << std::endl;
        }

        // A new processor for each job, so no echoes or parameter changes pass from one input to
        // the next, nor from the tail's trial block into the output.
        VelmoraDelayAudioProcessor processor;
        RenderPlayHead playHead (o, job.rate);
        if (! prepare (processor, o, settings, job, o.playHead ? &playHead : nullptr))
            return fail ("the processor refused a " + juce::String (job.channels) + "-channel layout");

        auto writer = createWavWriter (job.outFile, job.rate, job.channels, o.bitsPerSample);
        if (writer == nullptr)
            return fail ("cannot write " + job.outFile.getFullPathName());

        const juce::int64 total = reader->lengthInSamples + tailFrames;
        juce::AudioBuffer<float> buffer (job.channels, o.blockSize);
        juce::MidiBuffer midi;
        Progress progress (total, job.inFile.getFileName());

        for (juce::int64 position = 0; position < total; position += o.blockSize)
        {
            // The last block may be short: 1000 frames in blocks of 512 are 512 and then 488.
            const int n = (int) std::min<juce::int64> (o.blockSize, total - position);
            // The last argument lets the buffer shrink within the memory it has, without a new
            // allocation.
            buffer.setSize (job.channels, n, false, false, true);
            buffer.clear();
            reader->read (&buffer, 0, n, position, true, true);   // past the end reads silence
            // Before processBlock, so that the processor sees the position of this block's first
            // frame.
            playHead.frame = position;
            processor.processBlock (buffer, midi);
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                return fail ("cannot write " + job.outFile.getFullPathName() + ": the disk refused the data");
            progress.update (position + n);
        }
        progress.finish();

        processor.releaseResources();
        processor.setPlayHead (nullptr);
        // Destroying the writer completes the WAV header and closes the file, so this comes before
        // the message that it was written.
        writer.reset();

        std::cout << "wrote " << job.outFile.getFullPathName() << ": " << total << " frames at " << job.rate << " Hz"
                  << (settings.program < 0 ? juce::String() : ", program " + processor.getProgramName (settings.program))
                  << std::endl;
        return 0;
    }

    /** Reads the program and the --set values against the parameters; 0 or the exit code. */
    int readSettings (const RenderOptions& o, Settings& settings)
    {
        VelmoraDelayAudioProcessor processor;   // only read from; nothing renders with it
        // Without --program the index stays at -1. Otherwise it must name an existing program, so
        // prepare can select it without a check.
        if (! o.program.empty())
        {
            settings.program = programIndexFor (processor, o.program);
            if (settings.program < 0)
                return fail ("no factory program '" + juce::String (o.program) + "' (see --list-programs)");
        }

        for (const auto& [id, typed] : o.settings)
        {
            const auto identifier = juce::String::fromUTF8 (id.c_str());
            auto* parameter = parameterWithId (processor, identifier);
            if (parameter == nullptr)
                return fail ("no parameter with the identifier '" + identifier + "' (see --list-parameters)");
            // The result is a normalised value, which prepare can set on any other processor of
            // this class.
            const auto read = readParameterValue (*parameter, juce::String::fromUTF8 (typed.c_str()));
            if (! read.normalised)
                return fail ("--set " + identifier + "=" + juce::String::fromUTF8 (typed.c_str()) + ": " + read.error, 2);
            settings.values.emplace_back (identifier, *read.normalised);

            if (o.verbose)
            {
                char normalised[32];
                std::snprintf (normalised, sizeof (normalised), "%.7g", (double) *read.normalised);
                std::cout << "--set " << id << "=" << typed << ": " << parameter->name << " "
                          << parameter->valueToText (*read.normalised).trim() << " (normalised " << normalised << ")"
                          << std::endl;
            }
        }
        return 0;
    }

    /** Every input and its output, or the exit code of the first that cannot be rendered:
        nothing is written unless all can. */
    int planJobs (const RenderOptions& o, std::vector<Job>& jobs)
    {
        // Relative paths start from here; an absolute path replaces the folder in getChildFile.
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const bool inFolder = ! o.outputFolder.empty();
        const auto folder = inFolder ? cwd.getChildFile (o.outputFolder) : juce::File();
        if (inFolder && folder.exists() && ! folder.isDirectory())
            return fail ("cannot write into " + folder.getFullPathName() + ": it is not a folder");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        for (const auto& input : o.inputs)
        {
            Job job;
            job.inFile = cwd.getChildFile (input);
            // Only the name is kept: "drums/kick.aiff" goes to "kick.wav" in the folder.
            job.outFile = inFolder ? folder.getChildFile (job.inFile.getFileNameWithoutExtension() + ".wav")
                                   : cwd.getChildFile (o.output);

            if (! job.inFile.existsAsFile())
                return fail ("cannot read " + job.inFile.getFullPathName() + ": no such file");
            if (job.outFile.isDirectory())
                return fail ("cannot write " + job.outFile.getFullPathName() + ": it is a folder");

            // Opened just for the channel count and the rate, and closed at the end of this pass;
            // render opens the file again.
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (job.inFile));
            if (reader == nullptr)
                return fail ("cannot read " + job.inFile.getFullPathName() + ": not an audio file this tool knows");
            job.channels = (int) reader->numChannels;
            job.rate = reader->sampleRate;
            if (job.channels < 1 || job.channels > 2)
                return fail (job.inFile.getFullPathName() + ": only mono and stereo files can be rendered, this one has "
                             + juce::String (job.channels) + " channels");
            // Written as a negated range so that NaN, for which every comparison is false, is
            // refused too.
            if (! (job.rate >= 8000.0 && job.rate <= 768000.0))
                return fail (job.inFile.getFullPathName() + ": the sample rate " + juce::String (job.rate) + " Hz is not supported");

            // Catches "a/kick.wav" and "b/kick.wav" going to one folder, and also the same input
            // given twice.
            for (const auto& earlier : jobs)
                if (earlier.outFile == job.outFile)
                    return fail (earlier.inFile.getFullPathName() + " and " + job.inFile.getFullPathName()
                                 + " would both be written to " + job.outFile.getFullPathName());
            jobs.push_back (job);
        }

        // No output may replace an input, its own or another's, directly or through a link.
        for (const auto& job : jobs)
            for (const auto& source : jobs)
                if (job.outFile.getLinkedTarget() == source.inFile.getLinkedTarget())
                    return fail ("refusing to overwrite the input file " + source.inFile.getFullPathName());

        // The only change to the disk here, and the last step, so that a refusal above leaves no
        // new folder behind.
        if (inFolder && ! folder.isDirectory() && ! folder.createDirectory())
            return fail ("cannot create the folder " + folder.getFullPathName());
        return 0;
    }

    // Settings and jobs are settled before the first render. Rendering stops at the first failure,
    // and outputs finished by then stay on the disk.
    int renderAll (const RenderOptions& o)
    {
        Settings settings;
        if (const int code = readSettings (o, settings))
            return code;

        std::vector<Job> jobs;
        if (const int code = planJobs (o, jobs))
            return code;

        for (const auto& job : jobs)
            if (const int code = render (o, settings, job))
                return code;
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Sets up JUCE's message manager and shuts it down at the end of main, so it comes before
    // every processor and outlives them all.
    juce::ScopedJuceInitialiser_GUI juce;

    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto [options, error] = parseRenderOptions (args);
    if (! options)
        return fail (error, 2);

    const auto& o = *options;
    // Where several modes are given, the order of these checks decides: help, parameters,
    // programs, demo input, then rendering.
    if (o.help)
    {
        std::cout << renderUsage;
        return 0;
    }

    if (o.listParameters)
    {
        VelmoraDelayAudioProcessor processor;
        std::cout << parameterListing (processor);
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
        // Three seconds: 144000 frames at 48 kHz, of which the signal fills the first 1.3 seconds
        // and silence the rest.
        juce::AudioBuffer<float> demo (2, (int) (3.0 * o.demoRate));
        writeDemoSignal (demo, o.demoRate);
        auto writer = createWavWriter (file, o.demoRate, 2, 24);
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()))
            return fail ("cannot write " + file.getFullPathName());
        std::cout << "wrote " << file.getFullPathName() << std::endl;
        return 0;
    }

    return renderAll (o);
}
