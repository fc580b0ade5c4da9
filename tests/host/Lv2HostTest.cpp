// The LV2 build as an LV2 host sees it, loaded through JUCE's LV2 hosting: found by its
// URI in the build's bundle, processing, saving and restoring state, and rendering the
// same samples as velmora-render.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
    // Drives the LV2 build through JUCE's LV2 hosting and checks its description, presets, echoes,
    // state, tempo handling and editor, and its samples against velmora-render. Lv2World loads the
    // format and the build's bundle, and load() creates an instance from it, or records a failure
    // and returns null. Each test declares its world before its plug-ins, so the plug-ins are
    // destroyed first. Parameter values and restored state travel inside processBlock, so tests
    // run a block between writing on one side and reading on the other. For the render comparison,
    // the WAV helpers carry the same signal to the command-line tool and its output back.
    const juce::String uri (VELMORA_LV2_URI);

    /** JUCE's LV2 hosting loads ~/.lv2 and the system folders first, and lilv keeps the
        first bundle it meets for a URI: an installed copy would hide the build. The home
        folder is pointed elsewhere while the format loads, and a system copy is reported. */
    struct Lv2World
    {
        // The order matters: HOME is switched before the format is constructed, put back right
        // after, and the URI is looked up before the build's own folder is added.
        Lv2World()
        {
            // Copied into a String because the pointer from getenv may no longer be valid once
            // setenv has changed the variable.
            const juce::String home (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
            ::setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
            format = std::make_unique<juce::LV2PluginFormat>();
            ::setenv ("HOME", home.toRawUTF8(), 1);

            // Only the folders the format loads by itself are known at this point, so a hit means
            // an installed copy. After the search below the build itself would match and the check
            // would say nothing.
            juce::OwnedArray<juce::PluginDescription> installed;
            format->findAllTypesForFile (installed, uri);
            shadowed = ! installed.isEmpty();

            // The search path is the folder that holds the bundle, not the bundle itself. The
            // returned list is not needed: the call is made so that the bundles there get loaded.
            // The flags ask for a recursive search and no asynchronous loading.
            format->searchPathsForPlugins (juce::FileSearchPath (juce::File (VELMORA_LV2_PATH).getParentDirectory().getFullPathName()),
                                           true, false);
        }

        const juce::TemporaryFile emptyHome;   // never created: no ~/.lv2 there
        std::unique_ptr<juce::LV2PluginFormat> format;
        bool shadowed = false;
    };

    // Returns null after recording a failure, so callers assert on the result. The world must
    // outlive the instance, as it owns the format that made it.
    std::unique_ptr<juce::AudioPluginInstance> load (Lv2World& w, double rate = 48000.0, int block = 512)
    {
        if (w.shadowed)
        {
            ADD_FAILURE() << "an installed copy of " << uri << " (in /usr/lib/lv2 or /usr/local/lib/lv2) "
                          << "would be loaded instead of the build; remove the package to test the build";
            return nullptr;
        }
        juce::OwnedArray<juce::PluginDescription> found;
        w.format->findAllTypesForFile (found, uri);
        // The lookup goes by URI, so anything but one result means that the bundle was not loaded
        // or that the URI is ambiguous.
        if (found.size() != 1)
        {
            ADD_FAILURE() << "found " << found.size() << " plug-ins for " << uri << " in " << VELMORA_LV2_PATH;
            return nullptr;
        }
        juce::String error;
        auto instance = w.format->createInstanceFromDescription (*found[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** JUCE's LV2 hosting lists the parameters by URI and adds a bypass of its own. */
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // Compares names because positions differ from the plug-in's own order. Gives null if
        // there is no match.
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /** One block, for parameter and state messages to pass between host and plug-in. */
    void exchangeMessages (juce::AudioPluginInstance& instance)
    {
        // The block is silent, so it passes messages without putting sound into the delay. The
        // instance has to be prepared before this is called.
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    // Used for lookups by name. The order decides only which random value each parameter gets in
    // the state test.
    const char* const names[] = { "Delay gain", "Stereo width", "Dry/wet", "Feedback", "Delay A", "Delay B",
                                  "Delay mode", "Units", "Highpass freq.", "Lowpass freq.", "EQ boost", "EQ freq.",
                                  "LFO amount", "LFO speed", "Chorus", "Compressor" };

    //==========================================================================
    // 32-bit float WAV, all velmora-render needs to read and writes with --bits 32.
    void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

    // Writes a 44-byte header and interleaved samples, and returns false if the file cannot be
    // written. The sizes are 32-bit, which is ample for the few seconds used here.
    bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int rate)
    {
        const auto channels = (juce::uint32) audio.getNumChannels();
        const auto frames = (juce::uint32) audio.getNumSamples();
        const juce::uint32 dataBytes = frames * channels * 4;
        juce::MemoryOutputStream out;
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8
        // for the data header make 36. With 100 stereo frames dataBytes is 800 and the field holds
        // 836.
        out.write ("RIFF", 4); put32 (out, 36 + dataBytes); out.write ("WAVE", 4);
        // Format code 3 means IEEE float samples, and 16 is the length of the plain fmt chunk.
        out.write ("fmt ", 4); put32 (out, 16); out.writeShort (3); out.writeShort ((short) channels);
        // The second value is bytes per second: 48000 * 2 * 4 = 384000 for stereo. The next line
        // gives the bytes of one frame, 8, and the bits of one sample.
        put32 (out, (juce::uint32) rate); put32 (out, (juce::uint32) rate * channels * 4);
        out.writeShort ((short) (channels * 4)); out.writeShort (32);
        out.write ("data", 4); put32 (out, dataBytes);
        for (juce::uint32 i = 0; i < frames; ++i)
            for (juce::uint32 c = 0; c < channels; ++c)
                out.writeFloat (audio.getSample ((int) c, (int) i));
        return file.replaceWithData (out.getData(), out.getDataSize());
    }

    // Walks the chunks until it meets sample data it can read. A missing file, another container,
    // a format other than 32-bit float or a data chunk ahead of its fmt chunk all give an empty
    // buffer, which the caller notices by its channel count.
    juce::AudioBuffer<float> readFloatWav (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() < 12 || std::memcmp (data.getData(), "RIFF", 4) != 0)
            return {};
        const auto* bytes = static_cast<const char*> (data.getData());
        int channels = 0, bits = 0, format = 0;
        // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The condition keeps a
        // full 8-byte chunk header within the file.
        for (size_t at = 12; at + 8 <= data.getSize();)
        {
            const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
            const auto* body = bytes + at + 8;
            if (std::memcmp (bytes + at, "fmt ", 4) == 0)
            {
                format = juce::ByteOrder::littleEndianShort (body);
                channels = juce::ByteOrder::littleEndianShort (body + 2);
                bits = juce::ByteOrder::littleEndianShort (body + 14);
                if (format == 0xfffe && size >= 26)   // extensible: the sub-format's first two bytes
                    format = juce::ByteOrder::littleEndianShort (body + 24);
            }
            else if (std::memcmp (bytes + at, "data", 4) == 0 && format == 3 && bits == 32 && channels > 0)
            {
                // The smaller of the declared size and the bytes left is used, so an overlong size
                // field does not read past the end. The division drops a partial frame: 20 bytes
                // of stereo give 2 frames of 8 bytes.
                const int frames = (int) (std::min (size, data.getSize() - at - 8) / (size_t) (4 * channels));
                juce::AudioBuffer<float> audio (channels, frames);
                for (int i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c)
                    {
                        float v;
                        // The bytes are put together as a little-endian integer and then copied
                        // into the float, which works on either byte order and needs no aligned or
                        // aliased float pointer.
                        const auto bitsOfV = juce::ByteOrder::littleEndianInt (body + 4 * (i * channels + c));
                        std::memcpy (&v, &bitsOfV, 4);
                        audio.setSample (c, i, v);
                    }
                return audio;
            }
            // RIFF chunks are padded to an even length that the size field leaves out: a chunk of
            // size 5 moves on by 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
        return {};
    }

    /** The transport velmora-render reports: playing from the start at a fixed tempo. */
    struct FixedTempo : juce::AudioPlayHead
    {
        // Everything is derived from frame, which the caller has to advance before each block. At
        // frame 48000 with 96 bpm the time is 1 second and the position 1.6 quarter notes.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (frame);
            info.setTimeInSeconds ((double) frame / rate);
            info.setPpqPosition ((double) frame / rate * bpm / 60.0);
            info.setIsPlaying (true);
            return info;
        }

        // The tempo must equal the --tempo passed to velmora-render, or the echoes of the two
        // renders fall on different frames.
        double bpm = 96.0, rate = 48000.0;
        juce::int64 frame = 0;
    };
}

TEST (HostedLv2, IsFoundByItsUriAndDescribesItself)
{
    Lv2World world;
    auto plugin = load (world);
    ASSERT_NE (plugin, nullptr);
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Tavrox Velmora Delay");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.fileOrIdentifier, uri);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST (HostedLv2, ShowsTheSixteenParametersAndTheFactoryProgramsAsPresets)
{
    Lv2World world;
    auto plugin = load (world);
    ASSERT_NE (plugin, nullptr);
    juce::StringArray published;
    // Bypass belongs to the hosting and not to the plug-in, so it is left out before the lists are
    // compared.
    for (auto* p : plugin->getParameters())
        if (p->getName (100) != "Bypass")
            published.add (p->getName (100));
    // Both lists are sorted the same way, so the comparison covers names and count but not order.
    published.sort (false);
    juce::StringArray expected (names, 16);
    expected.sort (false);
    EXPECT_EQ (published, expected);

    ASSERT_EQ (plugin->getNumPrograms(), 15);
    juce::StringArray programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));
    // lilv lists presets by URI, not in the plug-in's order.
    for (const auto* name : { "Default", "Bright Slap-back", "Dub Reggae 1", "Warm Overdrive" })
        EXPECT_TRUE (programs.contains (name)) << name << " in " << programs.joinIntoString (", ");
}

TEST (HostedLv2, EchoesAnImpulse)
{
    Lv2World world;
    auto plugin = load (world);
    ASSERT_NE (plugin, nullptr);
    FixedTempo tempo;
    plugin->setPlayHead (&tempo);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int firstEchoBlock = -1;
    // Up to 400 blocks, or 204800 frames, which is about 4.3 seconds. At 96 bpm a delay of four
    // sixteenths is 30000 frames, which falls in block 58, well before the end.
    for (int block = 0; block < 400 && firstEchoBlock < 0; ++block)
    {
        buffer.clear();
        if (block == 0)
            buffer.setSample (0, 0, 0.5f);
        tempo.frame = block * 512;
        plugin->processBlock (buffer, midi);
        // Block 0 is skipped because the dry impulse comes out there.
        if (block > 0 && buffer.getMagnitude (0, 512) > 0.01f)
            firstEchoBlock = block;
    }
    plugin->releaseResources();
    // tempo is declared after plugin and so is destroyed before it; detaching it leaves the
    // plug-in no dangling pointer.
    plugin->setPlayHead (nullptr);
    EXPECT_GT (firstEchoBlock, 0) << "no echo within four seconds";
}

TEST (HostedLv2, StateRoundTripsThroughTheHostsStateCalls)
{
    Lv2World world;
    auto source = load (world);
    auto target = load (world);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Stays on its defaults throughout, as the control for the comparison at the end.
    auto fresh = load (world);
    ASSERT_NE (fresh, nullptr);
    for (auto* plugin : { source.get(), target.get(), fresh.get() })
        plugin->prepareToPlay (48000.0, 512);

    // Parameters pass from host to plug-in as messages of the next run.
    juce::Random random (11);
    for (const auto* name : names)
    {
        auto* p = parameterNamed (*source, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValue (std::round (random.nextFloat() * 10000.0f) / 10000.0f);   // what four decimals keep
    }
    // Delivers the values to the plug-in. Without this block the state below would be asked of a
    // plug-in that had not received them yet.
    exchangeMessages (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    target->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in sends the host every restored value with the next block: the host shows
    // what was restored. The restored copy sounds exactly like its source, and both unlike
    // the defaults.
    exchangeMessages (*target);
    // Reads the host's view of both instances, so it covers the way back from plug-in to host as
    // well as the restore itself.
    for (const auto* name : names)
        EXPECT_FLOAT_EQ (parameterNamed (*target, name)->getValue(), parameterNamed (*source, name)->getValue()) << name;

    juce::AudioBuffer<float> buffers[3];
    juce::MidiBuffer midi;
    double sourceToTarget = 0.0, sourceToDefaults = 0.0;
    // All three get the same impulse and no play head, so differences can come only from their
    // parameters. The 200 blocks are about 2.1 seconds, time for echoes to appear.
    for (int block = 0; block < 200; ++block)
    {
        int i = 0;
        for (auto* plugin : { source.get(), target.get(), fresh.get() })
        {
            auto& buffer = buffers[i++];
            buffer.setSize (2, 512);
            buffer.clear();
            if (block == 0)
                buffer.setSample (0, 0, 0.5f);
            plugin->processBlock (buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 512; ++n)
            {
                // Keeps the largest difference of any sample in either channel, so a single
                // deviating sample is enough to fail.
                sourceToTarget = std::max (sourceToTarget, (double) std::abs (buffers[0].getSample (c, n) - buffers[1].getSample (c, n)));
                sourceToDefaults = std::max (sourceToDefaults, (double) std::abs (buffers[0].getSample (c, n) - buffers[2].getSample (c, n)));
            }
    }
    // The two limits belong together. Equal output alone would also come from two instances still
    // on their defaults; the second check shows that the random values really changed the sound.
    EXPECT_LE (sourceToTarget, 1.0e-6);
    EXPECT_GT (sourceToDefaults, 1.0e-3);
    for (auto* plugin : { source.get(), target.get(), fresh.get() })
        plugin->releaseResources();
}

TEST (HostedLv2, TheHostSeesTheValuesOfAProgramLoad)
{
    Lv2World world;
    auto plugin = load (world);
    auto fresh = load (world);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (fresh, nullptr);
    for (auto* p : { plugin.get(), fresh.get() })
        p->prepareToPlay (48000.0, 512);

    // The program is looked up by name because the preset order is not the plug-in's. If it is
    // missing, -1 fails the assertion below.
    int program = -1;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        if (plugin->getProgramName (i) == "Dub Reggae 1")
            program = i;
    ASSERT_GE (program, 0);
    exchangeMessages (*plugin);   // JUCE's hosting restores a state when it prepares: it is taken over first
    plugin->setCurrentProgram (program);
    // Carries the program's values back to the host side, where getValue reads them.
    exchangeMessages (*plugin);
    exchangeMessages (*fresh);

    // The program's values, as the plug-in saves them, are what the host shows.
    juce::MemoryBlock state;
    // The state comes from the plug-in's side, so restoring it into a third instance gives an
    // independent record of the values that the program set.
    plugin->getStateInformation (state);
    auto restored = load (world);
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    exchangeMessages (*restored);

    // Counts parameters that moved away from the defaults. Without it the test would also pass if
    // the program had changed nothing, as both instances would then agree on the defaults.
    int changed = 0;
    for (const auto* name : names)
    {
        const float shown = parameterNamed (*plugin, name)->getValue();
        EXPECT_FLOAT_EQ (parameterNamed (*restored, name)->getValue(), shown) << name;
        changed += shown != parameterNamed (*fresh, name)->getValue() ? 1 : 0;
    }
    EXPECT_GE (changed, 4) << "the program's values never reached the host";
    for (auto* p : { plugin.get(), fresh.get(), restored.get() })
        p->releaseResources();
}

// A host may send its position only when it changes: the tempo of the last one holds.
TEST (HostedLv2, KeepsTheTempoOfAPositionSentOnce)
{
    /** A transport at 90 bpm that reports its position for the first block only. */
    struct OncePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            // The first call gets a position and later ones an empty result. The counter is
            // mutable because getPosition is const.
            if (given++ > 0)
                return {};
            PositionInfo info;
            info.setBpm (90.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (0);
            info.setPpqPosition (0.0);
            info.setIsPlaying (true);
            return info;
        }
        mutable int given = 0;
    };

    // Four sixteenths of a bar of 4/4 at 48 kHz: 32000 frames at 90 bpm, 24000 at the 120 of a
    // host that never gave a tempo.
    for (const bool sendsPosition : { true, false })
    {
        // Each pass has its own world and plug-in, so the tempo of the first pass cannot carry
        // over into the second.
        Lv2World world;
        auto plugin = load (world);
        ASSERT_NE (plugin, nullptr);
        OncePlayHead once;
        if (sendsPosition)
            plugin->setPlayHead (&once);
        // All wet removes the dry click and no feedback leaves single echoes, so the first sound
        // after the click is the delay being measured.
        parameterNamed (*plugin, "Dry/wet")->setValue (1.0f);
        parameterNamed (*plugin, "Feedback")->setValue (0.0f);
        plugin->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The click waits 20 blocks, or 10240 frames, so that the parameter changes have settled.
        // The only position was given in block 0, so by then the tempo has to come from memory.
        constexpr int clickBlock = 20;
        int echo = -1;
        // 80 blocks from the click on cover 40960 frames, enough for the longer delay of 32000. If
        // nothing is heard, echo stays -1 and the comparison fails.
        for (int block = 0; block < clickBlock + 80 && echo < 0; ++block)
        {
            buffer.clear();
            if (block == clickBlock)
                buffer.setSample (0, 0, 0.5f);
            plugin->processBlock (buffer, midi);
            // Both channels are added up because the echo may come out on either side. The click's
            // own block is passed over.
            for (int i = 0; i < 512 && echo < 0; ++i)
                if (block > clickBlock && std::abs (buffer.getSample (0, i)) + std::abs (buffer.getSample (1, i)) > 1.0e-4f)
                    echo = (block - clickBlock) * 512 + i;
        }
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        EXPECT_EQ (echo, sendsPosition ? 32000 : 24000) << (sendsPosition ? "one position at 90 bpm" : "no position");
    }
}

TEST (HostedLv2, RendersWhatVelmoraRenderRenders)
{
    constexpr int rate = 48000, block = 512;
    // Only names are chosen here. The files are removed when these objects are destroyed at the
    // end of the test.
    const juce::TemporaryFile input (".wav"), output (".wav");

    // An LV2 host sends parameter values after the plug-in was prepared, so they glide in
    // from the defaults where velmora-render starts on them: silence first lets them
    // settle. Then clicks on both sides, a burst of noise, and silence for the tail.
    const int start = rate * 5;
    // Five seconds of silence and three of signal are 384000 frames, exactly 750 blocks of 512.
    juce::AudioBuffer<float> signal (2, start + rate * 3);
    signal.clear();
    signal.setSample (0, start, 0.8f);
    // Half a second after the left click, so the two sides can be told apart in the result.
    signal.setSample (1, start + rate / 2, 0.8f);
    juce::Random noise (5);
    // A quarter of a second of noise within -0.4..0.4, starting one second after the first click.
    // The fixed seed keeps the signal the same on every run.
    for (int i = start + rate; i < start + rate + rate / 4; ++i)
        for (int c = 0; c < 2; ++c)
            signal.setSample (c, i, 0.4f * (noise.nextFloat() * 2.0f - 1.0f));
    ASSERT_TRUE (writeFloatWav (input.getFile(), signal, rate));

    const char* const program = "Default";
    juce::ChildProcess render;
    // Program, mix, feedback, width, tempo and block size must match what the plug-in gets below.
    // A tail of 0 keeps the output as long as the input, which the frame count check relies on,
    // and 32 bits give the float samples readFloatWav expects.
    const juce::StringArray command { VELMORA_RENDER_PATH, "--in", input.getFile().getFullPathName(),
                                      "--out", output.getFile().getFullPathName(), "--program", program,
                                      "--set", "mix=0.5", "--set", "feedback=0.6", "--set", "stereo=1", "--tempo", "96", "--tail", "0", "--block", juce::String (block), "--bits", "32" };
    ASSERT_TRUE (render.start (command));
    // Reads until the process has closed its output, so the exit code is asked for only after the
    // render has finished. The text is shown if it failed.
    const auto log = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << log;
    const auto expected = readFloatWav (output.getFile());
    ASSERT_EQ (expected.getNumChannels(), 2);
    ASSERT_EQ (expected.getNumSamples(), signal.getNumSamples());

    Lv2World world;
    auto plugin = load (world, rate, block);
    ASSERT_NE (plugin, nullptr);
    int programIndex = -1;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        if (plugin->getProgramName (i) == program)
            programIndex = i;
    ASSERT_GE (programIndex, 0);
    FixedTempo tempo;
    for (const auto& [name, value] : { std::pair { "Dry/wet", 0.5f }, { "Feedback", 0.6f }, { "Stereo width", 1.0f } })
    {
        auto* p = parameterNamed (*plugin, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValue (value);
    }

    plugin->setCurrentProgram (programIndex);
    plugin->setPlayHead (&tempo);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double worst = 0.0;
    int worstFrame = -1, firstFrame = -1;
    for (int position = 0; position < signal.getNumSamples(); position += block)
    {
        // A shorter last block is allowed for, should the signal's length stop being a multiple of
        // the block size.
        const int n = std::min (block, signal.getNumSamples() - position);
        // The last flag avoids reallocating when the buffer shrinks. Old contents need not be
        // kept, as both channels are overwritten next.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, position, n);
        // Set before processBlock, which asks the play head for the position of the block's first
        // frame.
        tempo.frame = position;
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // The difference is taken at the same frame with no offset, so a delay of even one
                // sample between the two renders would show.
                const double d = std::abs ((double) buffer.getSample (c, i) - (double) expected.getSample (c, position + i));
                if (d > 1.0e-6 && firstFrame < 0) firstFrame = position + i;
                // The strict comparison keeps the first place where the largest difference was
                // met.
                if (d > worst)
                {
                    worst = d;
                    worstFrame = position + i;
                }
            }
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    EXPECT_LE (worst, 1.0e-6) << "largest difference at frame " << worstFrame << ", first above 1e-6 at " << firstFrame;
    EXPECT_GT (expected.getMagnitude (0, start + rate, rate), 0.01f);   // the echoes are there to compare
}

TEST (HostedLv2, OpensItsEditor)
{
    Lv2World world;
    auto plugin = load (world);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    // Half a second of message loop lets the window open and paint, so a failure while drawing
    // would surface here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_EQ (editor->getHeight(), 562);
    // The editor has to be gone before the plug-in that it belongs to.
    editor.reset();
}
