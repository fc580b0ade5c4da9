// The window asks for "Microsoft Sans Serif" only where it is installed. JUCE reads the
// font directories once per process, so each case runs in a child process whose font
// directories are pinned with JUCE_FONT_PATH.
#include "EditorTestHelpers.h"

#include <cstdlib>

namespace
{
    const juce::File dejaVuSans ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");   // fonts-dejavu-core

    uint32_t read32 (const std::vector<uint8_t>& b, size_t at)
    {
        return (uint32_t) b[at] << 24 | (uint32_t) b[at + 1] << 16 | (uint32_t) b[at + 2] << 8 | b[at + 3];
    }

    void put16 (std::vector<uint8_t>& b, uint32_t v) { b.push_back ((uint8_t) (v >> 8)); b.push_back ((uint8_t) v); }

    void write32 (std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (uint8_t) (v >> (24 - 8 * i));
    }

    /** A copy of a TrueType font whose 'name' table gives it another family name: there is
        no freely installable font of that family, and renaming the file changes nothing. */
    std::vector<uint8_t> withFamilyName (std::vector<uint8_t> font, const std::string& family)
    {
        const std::pair<uint32_t, std::string> names[] {
            { 1, family }, { 2, "Regular" }, { 4, family }, { 6, juce::String (family).removeCharacters (" ").toStdString() }
        };

        std::vector<uint8_t> table, strings;
        put16 (table, 0);
        put16 (table, (uint32_t) std::size (names));
        put16 (table, 6 + 12 * (uint32_t) std::size (names));
        for (const auto& [id, text] : names)
        {
            for (uint32_t v : { 3u, 1u, 0x409u, id, 2 * (uint32_t) text.size(), (uint32_t) strings.size() })
                put16 (table, v);
            for (char ch : text)   // ASCII as UTF-16BE
                put16 (strings, (uint32_t) (uint8_t) ch);
        }
        table.insert (table.end(), strings.begin(), strings.end());
        const auto length = (uint32_t) table.size();
        table.resize ((table.size() + 3) & ~(size_t) 3);

        uint32_t checksum = 0;
        for (size_t i = 0; i < table.size(); i += 4)
            checksum += read32 (table, i);

        // Point the 'name' record of the table directory at the new table, appended at the end.
        font.resize ((font.size() + 3) & ~(size_t) 3);
        const auto numTables = (size_t) (font[4] << 8 | font[5]);
        for (size_t record = 12; record < 12 + 16 * numTables; record += 16)
        {
            if (read32 (font, record) == 0x6e616d65)   // 'name'
            {
                write32 (font, record + 4, checksum);
                write32 (font, record + 8, (uint32_t) font.size());
                write32 (font, record + 12, length);
            }
        }
        font.insert (font.end(), table.begin(), table.end());
        return font;
    }

    /** The child's side: the editor's text in the expected family, and drawn. */
    void probeTypeface (const juce::String& expectedFamily)
    {
        VelmoraDelayAudioProcessor processor;
        Editor editor (processor);
        editor.timerCallback();

        EXPECT_EQ (juce::Font (16.5f).getTypefacePtr()->getName(), expectedFamily);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        int lit = 0;
        for (int y = 6; y < 22; ++y)
            for (int x = 7; x < editor.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (lit, 100) << "the title is not drawn";
    }
}

TEST (DefaultTypeface, RequestedWhereInstalledElseTheToolkitDefaultStays)
{
    if (const char* expected = std::getenv ("VELMORA_TYPEFACE_PROBE"))
        return probeTypeface (juce::String::fromUTF8 (expected));

    ASSERT_TRUE (dejaVuSans.existsAsFile()) << "needs the package fonts-dejavu-core";

    const auto fonts = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-fonts", "");
    ASSERT_TRUE (fonts.createDirectory());
    const juce::ScopeGuard removeFonts { [&] { fonts.deleteRecursively(); } };
    juce::MemoryBlock source;
    ASSERT_TRUE (dejaVuSans.loadFileAsData (source));
    const auto* bytes = static_cast<const uint8_t*> (source.getData());
    const auto patched = withFamilyName ({ bytes, bytes + source.getSize() }, TavroxLookAndFeel::preferredSansSerif);
    ASSERT_TRUE (fonts.getChildFile ("MicrosoftSansSerif.ttf").replaceWithData (patched.data(), patched.size()));

    struct Case { juce::String fontPath, expectedFamily; };
    const Case cases[] {
        { fonts.getFullPathName() + ";" + dejaVuSans.getParentDirectory().getFullPathName(), TavroxLookAndFeel::preferredSansSerif },
        { dejaVuSans.getParentDirectory().getFullPathName(), "DejaVu Sans" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fontPath);
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray {
            "env", "JUCE_FONT_PATH=" + c.fontPath, "VELMORA_TYPEFACE_PROBE=" + c.expectedFamily,
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=DefaultTypeface.*" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}
