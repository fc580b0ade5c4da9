// The built plug-ins as a host sees them, loaded through JUCE's hosting classes.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // Checks the VST3 and VST2 builds with one shared set of cases, then compares a screen capture
    // of the VST3 editor with a stored picture. Each parameterised test calls load() with its
    // format, which scans the binary, insists on exactly one plug-in in it and creates an instance
    // for 48 kHz and blocks of 512. Audio tests prepare that instance themselves, and tests that
    // select programs run the message loop before they read values or render. The expected names,
    // texts and program values are arrays indexed by parameter position, so their order must match
    // the plug-in's. The editor test also needs an X display and an editor.png already in the
    // artifacts folder.
    enum class Format { vst3, vst2 };

    std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
    {
        if (format == Format::vst3)
            return std::make_unique<juce::VST3PluginFormat>();
        return std::make_unique<juce::VSTPluginFormat>();
    }

    juce::String pathOf (Format format) { return format == Format::vst3 ? VELMORA_VST3_PATH : VELMORA_VST2_PATH; }

    // Members are destroyed in reverse order, so the instance goes before the format that created
    // it. Keep the format declared first.
    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // On failure this records a non-fatal test failure and returns a Hosted whose instance is
    // null. Fatal gtest assertions cannot be used in a function that returns a value, so each
    // caller has to assert on the instance before using it.
    Hosted load (Format which)
    {
        Hosted h;
        h.format = makeFormat (which);
        juce::OwnedArray<juce::PluginDescription> found;
        h.format->findAllTypesForFile (found, pathOf (which));
        // Zero results mean the binary did not load or scan, and two or more would leave it open
        // which one is tested. Both end here, before found[0] is read.
        if (found.size() != 1)
        {
            ADD_FAILURE() << "found " << found.size() << " plug-ins in " << pathOf (which);
            return h;
        }
        h.description = *found[0];
        juce::String error;
        h.instance = h.format->createInstanceFromDescription (h.description, 48000.0, 512, error);
        EXPECT_NE (h.instance, nullptr) << error;
        return h;
    }

    // Linear search that returns the first match, or null if no parameter has the name. The 100 is
    // the longest name the parameter may return, well above the longest one listed here.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    class HostedPlugin : public ::testing::TestWithParam<Format> {};

    // Position i here, in defaultTexts and in programNine describes the same parameter. Inserting
    // or reordering an entry means changing all three, and the tests that use bare indices such as
    // parameters[2] for "Dry/wet" and parameters[7] for "Units".
    const char* const names[] = { "Delay gain", "Stereo width", "Dry/wet", "Feedback", "Delay A", "Delay B",
                                  "Delay mode", "Units", "Highpass freq.", "Lowpass freq.", "EQ boost", "EQ freq.",
                                  "LFO amount", "LFO speed", "Chorus", "Compressor" };
    // The blanks inside the quotes count: "4 " and "  0.0 " are compared whole for VST3 and
    // trimmed for VST2.
    const char* const defaultTexts[] = { "-0.0 dB", "70 %", "30 %", "30 %", "4 ", "3 ", "Pingpong", "16ths",
                                         "20.0 Hz", "20 kHz", "  0.0 ", "632 Hz", "0 %", "0.45 Hz", "0 %", "0 %" };
}

TEST_P (HostedPlugin, DescribesItselfAsTheDelayEffect)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    EXPECT_EQ (h.description.name, "Tavrox Velmora Delay");
    EXPECT_EQ (h.description.manufacturerName, "Tavrox");
    EXPECT_TRUE (h.description.version.startsWith ("1.0.0")) << h.description.version;   // VST2 hosts add ".0"
    EXPECT_FALSE (h.description.isInstrument);
    EXPECT_EQ (h.instance->getName(), "Tavrox Velmora Delay");
    EXPECT_FALSE (h.instance->acceptsMidi());
    EXPECT_FALSE (h.instance->producesMidi());
    EXPECT_TRUE (h.instance->hasEditor());
    EXPECT_EQ (h.instance->getLatencySamples(), 0);
}

TEST_P (HostedPlugin, ShowsItsSixteenParametersWithTheirDefaultTexts)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    const auto& parameters = h.instance->getParameters();
    // Fatal, because the loop below indexes 0 to 15. It is a lower bound since the VST3 side may
    // list further parameters after these; only VST2 is held to exactly sixteen.
    ASSERT_GE (parameters.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        // JUCE's VST2 hosting trims the texts it receives; VST3 passes them whole.
        const juce::String expected (defaultTexts[i]);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), GetParam() == Format::vst2 ? expected.trim() : expected) << names[i];
    }
    if (GetParam() == Format::vst2)
        EXPECT_EQ (parameters.size(), 16);
}

TEST_P (HostedPlugin, RunsStereoInAndOut)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    EXPECT_EQ (h.instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (h.instance->getMainBusNumOutputChannels(), 2);

    auto& plugin = *h.instance;
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    // 200 blocks of 512 are 102400 frames, a little over two seconds at 48 kHz.
    for (int block = 0; block < 200; ++block)   // no tempo from this host: one-frame delays
    {
        buffer.clear();
        if (block == 0)
            buffer.setSample (0, 0, 0.5f);
        plugin.processBlock (buffer, midi);
        // getMagnitude without a channel takes the peak over both channels. Block 0 is measured as
        // well, so the dry impulse counts towards the maximum.
        loudest = std::max (loudest, buffer.getMagnitude (0, 512));
    }
    plugin.releaseResources();
    EXPECT_GT (loudest, 0.1f);
}

TEST_P (HostedPlugin, OffersTheFactoryPrograms)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    // Fatal, so that the names below are only asked for with indices in range; 14 is the last
    // program.
    ASSERT_EQ (h.instance->getNumPrograms(), 15);
    EXPECT_EQ (h.instance->getProgramName (0), "Default");
    EXPECT_EQ (h.instance->getProgramName (3), "Bright Slap-back");
    EXPECT_EQ (h.instance->getProgramName (14), "Warm Overdrive");
}

TEST_P (HostedPlugin, StateRoundTripsThroughTheHostsStateCalls)
{
    // Two instances, and only the source has its parameters set, so matching values in the target
    // must have come through the state.
    auto source = load (GetParam());
    auto target = load (GetParam());
    ASSERT_NE (source.instance, nullptr);
    ASSERT_NE (target.instance, nullptr);

    // A fixed seed gives the same sixteen values on every run, so a failure can be repeated.
    juce::Random random (11);
    std::vector<float> written;
    for (int i = 0; i < 16; ++i)
    {
        auto* p = source.instance->getParameters()[i];
        // For example 0.123456 becomes 1234.56, rounds to 1235 and is written as 0.1235. Without
        // the rounding the saved text itself would lose digits.
        const float v = std::round (random.nextFloat() * 10000.0f) / 10000.0f;   // what four decimals keep
        p->setValueNotifyingHost (v);
        written.push_back (v);
    }

    juce::MemoryBlock state;
    source.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    target.instance->setStateInformation (state.getData(), (int) state.getSize());

    // The tolerance is one step of the four-decimal grid, which leaves room for float conversions
    // on the way through the host.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (target.instance->getParameters()[i]->getValue(), written[i], 1.0e-4f) << names[i];
    EXPECT_NE (parameterNamed (*target.instance, "Compressor"), nullptr);
}

//==============================================================================
// What a DAW session does: automation between blocks, renders after a reset, program
// selections, and the values the host shows after loads.
namespace
{
    // Blocks the calling thread, which must be the message thread, while posted messages and
    // timers are delivered. Parameter changes that reach the host asynchronously show up only
    // after this.
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Feeds seeded noise in -0.5..0.5 and returns what comes out, block by block with 512 left
    // samples followed by 512 right ones. The same seed gives the same input, so two results can
    // be compared element by element. It neither prepares nor resets the plug-in: the caller
    // decides which state the render starts from.
    std::vector<float> renderNoise (juce::AudioPluginInstance& plugin, int blocks, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> out;
        // 1024 is two channels of 512 samples; 40 blocks make 40960 floats.
        out.reserve ((size_t) blocks * 1024);
        for (int block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);
            plugin.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + 512);
        }
        return out;
    }

    // "Howling Monster", as the host should show it after selecting it.
    const float programNine[] = { .89f, .7f, .12f, .4047f, .152f, .2053f, .11f, 0, .24f, .85f, .92f, .49f, 1, .26f, .66f, .6f };
}

TEST_P (HostedPlugin, AutomationBetweenBlocksGlidesInFromTheNextBlocksFirstFrame)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    auto& plugin = *h.instance;
    plugin.prepareToPlay (48000.0, 512);
    auto& parameters = plugin.getParameters();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);

    // The first frame of a block, and the last of the 5 ms glide that starts with it.
    auto blockOf = [&] (float input)
    {
        // A constant input means that a change within the output comes from the gains and not from
        // the signal.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), input, 512);
        plugin.processBlock (buffer, midi);
        // 5 ms at 48 kHz are 240 frames, so index 239 is the last frame of a glide that starts at
        // index 0.
        return std::pair { buffer.getSample (0, 0), buffer.getSample (0, 239) };
    };

    parameters[7]->setValueNotifyingHost (0.4f);   // units "Sec": no echo for the first seconds
    // Four blocks are 2048 frames or about 43 ms, much longer than a 5 ms glide, so the output is
    // steady before the mix is moved.
    for (int block = 0; block < 4; ++block)
        blockOf (0.5f);

    // At the default mix of 30 % the dry gain is the square root of 0.7, about 0.837, which makes
    // the output about 0.418.
    const float dryBefore = 0.5f * std::sqrt (0.7f);
    parameters[2]->setValueNotifyingHost (1.0f);   // all wet: silence until the echoes come
    const auto [wetFirst, wetArrived] = blockOf (0.5f);
    // The pair of bounds, about 0.414 to 0.418, shows that the glide has already begun on the
    // first frame but moves only a small step. A change that waited a frame would fail the first
    // check, and a jump to the new value the second.
    EXPECT_LT (wetFirst, dryBefore);
    EXPECT_GT (wetFirst, 0.99f * dryBefore);
    // Compared exactly: the glide has to land on its target, with no remainder of the dry signal
    // left.
    EXPECT_EQ (wetArrived, 0.0f);
    parameters[2]->setValueNotifyingHost (0.0f);   // all dry: the input itself
    const auto [dryFirst, dryArrived] = blockOf (0.5f);
    EXPECT_GT (dryFirst, 0.0f);
    EXPECT_EQ (dryArrived, 0.5f);
    plugin.releaseResources();
}

TEST_P (HostedPlugin, RendersRepeatBitForBitAfterAReset)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    auto& plugin = *h.instance;
    plugin.prepareToPlay (48000.0, 512);

    for (int program = 0; program < 15; ++program)
    {
        plugin.setCurrentProgram (program);
        // Messages posted by the selection are delivered here. The loop does not run again until
        // the next program, so none of them can arrive between the two renders.
        pumpMessages (5);
        // The first render needs a reset too, or it would start with the echoes of the previous
        // program while the second starts clean.
        plugin.reset();
        const auto first = renderNoise (plugin, 40, 1);
        renderNoise (plugin, 30, 2);   // echoes, phases and glides move on
        plugin.reset();
        const auto second = renderNoise (plugin, 40, 1);
        // Every sample must be equal, with no tolerance.
        EXPECT_TRUE (first == second) << plugin.getProgramName (program);
    }
    plugin.releaseResources();
}

TEST_P (HostedPlugin, TheHostSeesTheValuesOfASelectedProgramOrALoadedState)
{
    const auto h = load (GetParam());
    ASSERT_NE (h.instance, nullptr);
    auto& plugin = *h.instance;
    auto& parameters = plugin.getParameters();

    plugin.setCurrentProgram (9);   // before any audio: loads at once
    pumpMessages (300);
    EXPECT_EQ (plugin.getCurrentProgram(), 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (parameters[i]->getValue(), programNine[i], 1.0e-4f) << names[i];

    auto other = load (GetParam());
    ASSERT_NE (other.instance, nullptr);
    // The values run from 0.05 to 0.80 and are all different, so two swapped parameters would
    // show. Each has at most two decimals and survives the four-decimal save.
    for (int i = 0; i < 16; ++i)
        other.instance->getParameters()[i]->setValueNotifyingHost ((float) (i + 1) / 20.0f);
    juce::MemoryBlock state;
    other.instance->getStateInformation (state);

    // The state must go in before the program selection: the test is that selecting a program
    // right after a restore does not overwrite it.
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    plugin.setCurrentProgram (4);   // a host's follow-up after a restore: the restored values stay
    pumpMessages (300);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (parameters[i]->getValue(), (float) (i + 1) / 20.0f, 1.0e-4f) << names[i];
}

// The lambda supplies the suffix of each test name, as in
// Formats/HostedPlugin.RunsStereoInAndOut/VST3. gtest requires these suffixes to be unique and to
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return info.param == Format::vst3 ? std::string ("VST3") : std::string ("VST2"); });

//==============================================================================
// The editor as a host shows it: the plug-in draws into its own window inside the
// host's, so the screen is read back from the X server rather than from a component.
namespace
{
    // Reads the top left corner of the root window over an X connection of its own. Without a
    // display it returns an invalid image, which the caller has to check. The rectangle must lie
    // within the screen, since XGetImage on a root window reports an error otherwise.
    juce::Image captureScreen (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};
        if (XImage* shot = XGetImage (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height,
                                      AllPlanes, ZPixmap))
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // The shifts expect red, green and blue in the low three bytes: 0x123456 gives
                    // red 0x12, green 0x34 and blue 0x56.
                    const auto pixel = XGetPixel (shot, x, y);
                    image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                          (juce::uint8) (pixel & 0xff)));
                }
            XDestroyImage (shot);
        }
        XCloseDisplay (display);
        return image;
    }

    // The largest difference in any one channel: (10, 20, 30) against (12, 20, 25) gives 5. The
    // bytes are promoted to int before subtracting, so negative differences do not wrap.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()) });
    }
}

TEST (HostedEditor, Vst3WindowMatchesTheEditorDrawnDirectly)
{
    auto h = load (Format::vst3);
    ASSERT_NE (h.instance, nullptr);

    // The module reads the user's zoom from their home folder: an empty one opens it at 100 %.
    const juce::TemporaryFile home;
    // TemporaryFile only picks an unused name; the folder has to be made explicitly.
    ASSERT_TRUE (home.getFile().createDirectory());
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.instance->createEditor());
    // Restored straight after the editor is created and before any fatal assertion, so that a
    // failure cannot leave later tests with the temporary home.
    setenv ("HOME", realHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_EQ (editor->getHeight(), 562);

    editor->setOpaque (true);
    // captureScreen reads from the screen's origin, so the window has to sit exactly there.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);   // a few timer ticks and paints

    const auto hosted = captureScreen (464, 562);
    // The window is closed before the assertions, since the picture is all that is still needed.
    editor.reset();
    ASSERT_TRUE (hosted.isValid());
    const juce::File artifacts (VELMORA_ARTIFACTS);
    artifacts.createDirectory();
    {
        // FileOutputStream opens an existing file at its end, so rewinding and truncating drop the
        // picture of an earlier run. Writing it before the comparison keeps it available when the
        // comparison fails.
        juce::FileOutputStream out (artifacts.getChildFile ("editor-hosted.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (hosted, out);
    }

    const auto direct = juce::ImageFileFormat::loadFrom (artifacts.getChildFile ("editor.png"));
    ASSERT_TRUE (direct.isValid()) << "the editor tests write editor.png first";
    ASSERT_EQ (direct.getWidth(), 464);
    ASSERT_EQ (direct.getHeight(), 562);

    int differing = 0;
    // A pixel counts once if any channel is off by more than 8 of 255, which lets small rounding
    // differences in drawing pass.
    for (int y = 0; y < 562; ++y)
        for (int x = 0; x < 464; ++x)
            differing += channelDistance (hosted.getPixelAt (x, y), direct.getPixelAt (x, y)) > 8 ? 1 : 0;
    // 464 * 562 is 260768 pixels, so the limit is 2607 and at most 2606 may differ.
    EXPECT_LT (differing, 464 * 562 / 100) << differing << " pixels differ";   // under 1 %
}
