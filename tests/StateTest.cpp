// The saved state: its exact text, its container, what a load keeps and what it ignores.
#include "TestHelpers.h"
#include "framework/SavedState.h"
#include "platform/HostEnvironment.h"

#include <clocale>
#include <regex>

namespace
{
    juce::MemoryBlock save (juce::AudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The text lies between the eight-byte header and one closing zero byte. The block must hold
    // at least nine bytes, or the unsigned subtraction wraps round.
    std::string xmlText (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const char*> (block.getData());
        return std::string (bytes + 8, block.getSize() - 9);
    }

    // Builds the container the plug-in reads: magic number, text length without the closing zero,
    // text, zero byte. The 21 characters of <settings mix="0.1"/> give a block of 30 bytes.
    juce::MemoryBlock blockFor (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        // While writing, the stream may make the block larger than its content. Flushing trims it,
        // which matters because the tests work from getSize().
        out.flush();
        return block;
    }

    // The attributes are pasted in unescaped, so a caller can also close the start tag early and
    // supply malformed content of its own.
    void load (juce::AudioProcessor& p, const std::string& settingsAttributes, const char* root = "settings")
    {
        const auto block = blockFor ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + std::string (root) + " "
                                     + settingsAttributes + " />");
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** The attribute names of a saved state, in order. */
    std::vector<std::string> attributeNames (const juce::MemoryBlock& block)
    {
        // Stays empty when the text does not parse, so a broken save shows up as a wrong count or
        // a missing name.
        std::vector<std::string> names;
        auto xml = juce::parseXML (juce::String (xmlText (block)));
        for (int i = 0; xml != nullptr && i < xml->getNumAttributes(); ++i)
            names.push_back (utf8 (xml->getAttributeName (i)));
        return names;
    }

    // Normalised values in registration order, so two lists can be compared entry by entry.
    std::vector<float> values (juce::AudioProcessor& p)
    {
        std::vector<float> v;
        for (auto* parameter : p.getParameters())
            v.push_back (parameter->getValue());
        return v;
    }

    // In the same order as getParameters(); used to name the parameter in a failure message.
    const char* const parameterIds[] = { "input", "stereo", "mix", "feedback", "time_a", "time_b", "mode", "units",
                                         "hp_freq", "lp_freq", "eq_boost", "eq_freq", "lfo_amnt", "lfo_sped", "chorus", "comp" };
}

TEST (SavedState, RightAfterConstructionIsExactlyTheDefaultSettingsElement)
{
    VelmoraDelayAudioProcessor processor;
    const auto block = save (processor);
    const auto text = xmlText (block);

    // These are the constructed defaults, not the "Default" program: input is 0.6813 here and .68
    // there, time_a 0.1875 and .2. Constructing a processor therefore must not load program 0.
    const std::string expectedStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings input=\"0.6813\" stereo=\"0.7000\" mix=\"0.3000\""
        " feedback=\"0.2727\" time_a=\"0.1875\" time_b=\"0.1250\" mode=\"0.2222\" units=\"0.0000\" hp_freq=\"0.0000\""
        " lp_freq=\"1.0000\" eq_boost=\"0.5000\" eq_freq=\"0.5000\" lfo_amnt=\"0.0000\" lfo_sped=\"0.5000\""
        " chorus=\"0.0000\" comp=\"0.0000\" date_modified=\"";
    ASSERT_EQ (text.substr (0, expectedStart.size()), expectedStart);

    // The host path and login name vary between machines, so the expected ending is built from the
    // same functions.
    const auto daw = utf8 (juce::hostTextFromPath (juce::String (platform::hostExecutablePath())));
    const std::string expectedEnd = "Z\" daw=\"" + daw + "\" plugin=\"Tavrox Velmora Delay\" pluginversion=\"249\""
                                    " samplerate=\"0\" username=\"" + platform::loginName() + "\"/>";
    // Stops the test if the text is too short, since the subtraction in the next line would wrap
    // and substr would throw.
    ASSERT_GE (text.size(), expectedEnd.size());
    EXPECT_EQ (text.substr (text.size() - expectedEnd.size()), expectedEnd);
    // The time cannot be known in advance, so just its form is checked.
    EXPECT_TRUE (std::regex_search (text, std::regex ("date_modified=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"")));
    EXPECT_EQ (text.find ('\n'), std::string::npos);
}

TEST (SavedState, ContainerIsMagicLengthTextAndAZeroByte)
{
    VelmoraDelayAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    const auto block = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // The number 0x21324356 is stored lowest byte first, which puts 0x56 at the front.
    EXPECT_EQ (bytes[0], 0x56);   // "VC2!" little-endian
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Put together byte by byte, so the check does not depend on the byte order of the machine
    // running it.
    const uint32_t length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);
    // 48 characters are the 38 of the XML declaration, a space, and the 9 of "<settings".
    EXPECT_EQ (std::string ((const char*) bytes + 8, 48), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings");
    EXPECT_NE (xmlText (block).find ("samplerate=\"48000\""), std::string::npos);
}

TEST (SavedState, RoundTripsEveryParameter)
{
    VelmoraDelayAudioProcessor source, target;
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    juce::Random random (3);
    for (auto* p : source.getParameters())
        p->setValue (random.nextFloat());

    const auto block = save (source);
    target.setStateInformation (block.getData(), (int) block.getSize());
    const auto a = values (source), b = values (target);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 0.00005f) << parameterIds[i];
}

TEST (SavedState, UnknownAttributesAreKeptInKeyOrderUntilAProgramLoads)
{
    VelmoraDelayAudioProcessor processor;
    load (processor, "comp=\"0.5000\" zz_extra=\"1\" aa=\"x\"");
    EXPECT_FLOAT_EQ (processor.comp->get(), 0.5f);

    const auto names = attributeNames (save (processor));
    // Sixteen parameters come first, then the six entries each save adds and the two unknown ones,
    // aa and zz_extra.
    ASSERT_EQ (names.size(), 16u + 8u);
    const std::vector<std::string> tail (names.begin() + 16, names.end());
    // Unlike the parameters, the remaining attributes are sorted by name, which mixes the unknown
    // ones in with the plug-in's own.
    EXPECT_EQ (tail, (std::vector<std::string> { "aa", "date_modified", "daw", "plugin", "pluginversion",
                                                  "samplerate", "username", "zz_extra" }));

    processor.parametersChanged = false;   // as after the audio thread has taken the load
    // Left raised, this flag would make the selection be skipped, and the unknown attributes would
    // survive.
    processor.stateLoadPending = false;
    processor.setCurrentProgram (3);
    EXPECT_EQ (attributeNames (save (processor)).size(), 16u + 6u);
}

TEST (SavedState, ValuesAreClampedAndNonNumbersReadAsZero)
{
    // Each text goes into a parameter and into the unknown attribute zz. The parameter takes the
    // number, clamped to 0 to 1; zz is kept unless its text is empty.
    const struct { const char* text; float value; bool kept; } cases[] = {
        { "1.5", 1.0f, true }, { "-3", 0.0f, true }, { "x", 0.0f, true }, { "", 0.0f, false },
        { "0.25", 0.25f, true }, { "1e300", 1.0f, true }, { " 0.5", 0.5f, true },
        // exponents of any length, leading zeros not counting
        { "1e99999999999", 1.0f, true }, { "1e-99999999999", 0.0f, true }, { "5e-0000000000001", 0.5f, true },
    };
    for (const auto& c : cases)
    {
        VelmoraDelayAudioProcessor processor;
        load (processor, std::string ("comp=\"") + c.text + "\" zz=\"" + c.text + "\"");
        EXPECT_FLOAT_EQ (processor.comp->get(), c.value) << c.text;
        const auto names = attributeNames (save (processor));
        EXPECT_EQ (std::find (names.begin(), names.end(), "zz") != names.end(), c.kept) << c.text;
    }
}

TEST (SavedState, MalformedBlocksChangeNothingButStillRefreshTheEditor)
{
    VelmoraDelayAudioProcessor processor;
    // Gives the processor something to lose: a changed parameter and an unknown attribute, both of
    // which must outlast every bad block.
    load (processor, "mix=\"0.9000\" keep=\"me\"");
    const auto before = values (processor);

    const std::string good = "<?xml version=\"1.0\"?> <settings mix=\"0.1\"/>";
    std::vector<std::pair<const char*, juce::MemoryBlock>> blocks;
    blocks.push_back ({ "empty", juce::MemoryBlock() });
    // Cuts at 1, 4 and 8 bytes end inside the magic number, after it, and after the length, so no
    // text follows in any of them.
    for (const size_t n : { 1u, 4u, 8u })
        blocks.push_back ({ "short", juce::MemoryBlock (blockFor (good).getData(), n) });
    auto wrongMagic = blockFor (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blocks.push_back ({ "wrong magic", wrongMagic });
    for (int length : { 0, -5 })
    {
        auto b = blockFor (good);
        // The length field is little-endian on every machine, so the number is swapped on a
        // big-endian one before it is copied in.
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &le, 4);
        blocks.push_back ({ "bad length", b });
    }
    blocks.push_back ({ "not xml", blockFor ("settings mix=0.1") });
    blocks.push_back ({ "unterminated value", blockFor ("<settings mix=\"0.1/>") });
    blocks.push_back ({ "capital S", blockFor ("<Settings mix=\"0.1\"/>") });
    // blockFor ("<") is ten bytes long; keeping nine drops the closing zero, so the block ends
    // right after its one character.
    blocks.push_back ({ "nine bytes, length 1", juce::MemoryBlock (blockFor ("<").getData(), 9) });

    for (auto& [what, block] : blocks)
    {
        // Lowered before each load, so that finding them raised afterwards is the work of this
        // load and not of an earlier one.
        processor.parametersChanged = false;
        processor.editorRefreshPending = false;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (values (processor), before) << what;
        EXPECT_TRUE (processor.parametersChanged) << what;
        EXPECT_TRUE (processor.editorRefreshPending) << what;
        const auto names = attributeNames (save (processor));
        EXPECT_NE (std::find (names.begin(), names.end(), "keep"), names.end()) << what;
    }
    // A null pointer has to be turned down whatever size comes with it.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (values (processor), before);
}

TEST (SavedState, BytesThatAreNotUtf8AreReplacedAndTheRestLoads)
{
    // A writer with another encoding, or a damaged block: the parameters still load and
    // every stray byte is kept as U+FFFD.
    const struct { const char* what; std::string text; const char* kept; } cases[] = {
        { "legacy code page", "<settings mix=\"0.1\" user=\"J\xf6rg\"/>", "J\xef\xbf\xbdrg" },
        { "stray bytes", "<settings mix=\"0.1\" user=\"\xff\xfe\x80\"/>", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "overlong and surrogate", "<settings mix=\"0.1\" user=\"\xc0\xaf\xed\xa0\x80\"/>",
          "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "valid multibyte", "<settings mix=\"0.1\" user=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/>",
          "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" },
        { "truncated at the end", "<settings mix=\"0.1\" user=\"x\"/>\xf0\x9f", "x" },
    };
    // Each byte that does not belong to a valid sequence becomes one U+FFFD of its own: the five
    // bytes of the overlong and surrogate case give five replacements. Valid sequences of two to
    // four bytes pass unchanged.
    for (const auto& c : cases)
    {
        VelmoraDelayAudioProcessor processor;
        const auto block = blockFor (c.text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor.mix->get(), 0.1f) << c.what;

        // Parsing the saved text again shows that the replaced characters still form valid XML.
        const auto saved = juce::parseXML (juce::String::fromUTF8 (xmlText (save (processor)).c_str()));
        ASSERT_NE (saved, nullptr) << c.what;
        EXPECT_EQ (utf8 (saved->getStringAttribute ("user")), c.kept) << c.what;
    }
}

TEST (SavedState, ALengthBeyondTheDataIsCutToTheDataPresent)
{
    VelmoraDelayAudioProcessor processor;
    auto block = blockFor ("<settings mix=\"0.1000\"/>");
    // Far more than the block holds. Where zero and negative lengths are refused, this one is
    // limited to the bytes present; trusting it would mean reading past the end of the block.
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 100000);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &le, 4);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.1f);
}

TEST (SavedState, MalformedChildElementsCannotHangTheLoader)
{
    // Found by fuzzing: these blocks made the XML parser loop forever inside a child element.
    VelmoraDelayAudioProcessor processor;
    for (const char* name : { "malformed-child-element.bin", "stray-quotes-before-child-content.bin" })
    {
        juce::MemoryBlock block;
        // Stops at a missing file, as an empty block would return at once and test nothing.
        ASSERT_TRUE (juce::File (VELMORA_FUZZ_REGRESSIONS).getChildFile (name).loadFileAsData (block)) << name;
        processor.setStateInformation (block.getData(), (int) block.getSize());   // returns
    }

    // Only the root's attributes count, whatever follows its start tag.
    load (processor, "mix=\"0.1250\"><child a=\"1\" b=\"2<?x?>\"/><broken", "settings");
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.125f);
}

TEST (SavedState, ThousandsOfAttributesLoadWithoutHarm)
{
    VelmoraDelayAudioProcessor processor;
    std::string attributes;
    for (int i = 0; i < 5000; ++i)
        attributes += "x" + std::to_string (i) + "=\"" + std::to_string (i) + "\" ";
    attributes += "mix=\"0.4\" mix=\"0.9\"";   // the first of a repeated name counts
    load (processor, attributes);
    EXPECT_FLOAT_EQ (processor.mix->get(), 0.4f);
    // The repeated mix adds nothing: it is one of the 16 parameters, next to the 6 added by the
    // save and the names x0 to x4999.
    EXPECT_EQ (attributeNames (save (processor)).size(), 16u + 6u + 5000u);
}

TEST (SavedState, WritesAPointWhateverTheLocale)
{
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string restore = previous != nullptr ? previous : "C";
    ASSERT_NE (std::setlocale (LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the set-up generates this locale";
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    EXPECT_STREQ (probe, "0,5");   // the locale really is in effect

    VelmoraDelayAudioProcessor source, target;
    source.mix->setValueNotifyingHost (0.6800f);
    const auto block = save (source);
    // Loading happens while the comma locale is still set, so reading is tested along with
    // writing.
    target.setStateInformation (block.getData(), (int) block.getSize());
    // The locale applies to the whole process, so it is put back before the checks and does not
    // reach later tests.
    std::setlocale (LC_NUMERIC, restore.c_str());

    EXPECT_NE (xmlText (block).find ("mix=\"0.6800\""), std::string::npos);
    EXPECT_FLOAT_EQ (target.mix->get(), 0.68f);
}

//==============================================================================
TEST (HostText, KeepsTheTrailingComponentsOfTheExecutablePath)
{
    // Both separators are accepted and the result is joined with "/". The longest results here
    // keep three components, and a lone "host" has no folder to show and gives an empty text.
    const struct { const char* path; const char* text; } cases[] = {
        { "C:\\Program Files\\Host\\host.exe", "Host/host.exe" },
        { "C:\\Apps\\Maker\\Host 12\\bin\\host.exe", "Host 12/bin/host.exe" },
        { "D:\\host.exe", "host.exe" },
        { "/usr/bin/host", "bin/host" },
        { "/opt/a/b/c/host", "b/c/host" },
        { "host", "" }, { "", "" }, { "/", "" },
        { "a/b/", "b" },          // nothing after a trailing separator counts
        { "a//b", "/b" },          // an empty component between separators does
    };
    for (const auto& c : cases)
        EXPECT_EQ (utf8 (juce::hostTextFromPath (c.path)), c.text) << c.path;
}

TEST (HostEnvironment, ReportsUserPathAndUtcTime)
{
    EXPECT_FALSE (platform::loginName().empty());
    // The running program is the test executable, so its own name must appear in the path.
    EXPECT_NE (platform::hostExecutablePath().find ("velmora_tests"), std::string::npos);
    // regex_match needs the whole string to fit, so extra characters before or after the time
    // would fail.
    EXPECT_TRUE (std::regex_match (platform::utcTimestamp(), std::regex ("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
}
